// The main window with capture sources given through VIDORRA_CAMERAS: the preview and output
// image with and without a camera, the messages of a failed open and the way back to the
// camera that was open before.

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <chrono>
#include <set>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "skin/HoverButton.h"
#include "capture/ui/WebcamSelectDlg.h"
#include "pipeline/ui/PreviewWidget.h"
#include "tests/app/MainWindowFixture.h"
#include "capture/FileSource.h"
#include "tests/capture/CaptureTestFiles.h"

namespace vidorra::test {
namespace {

const std::string kAstronaut = std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png";

// Answers the next webcam selection dialog: picks position (or cancels when it is negative)
// and records the names it offered.
void AnswerSelection(int position, QStringList* offered) {
  QTimer::singleShot(0, [position, offered] {
    if (AnswerShownSelection(position, offered)) return;
    ADD_FAILURE() << "no webcam selection dialog is showing";
  });
}

cv::Mat PreviewOf(CVidorraDlg& dialog) {
  cv::Mat preview;
  dialog.GetPreview()->CopyImage(preview);
  return preview;
}

double MeanDifference(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return 1e9;
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  const cv::Scalar mean = cv::mean(difference);
  return (mean[0] + mean[1] + mean[2]) / 3;
}

TEST_F(MainWindowTest, SelectionDialogIsLaidOutSkinnedAndStartsOnTheFirstEntry) {
  TestApplication();
  const QString skin = QString(VIDORRA_RUN_DIR) + "/skin/";
  CWebcamSelectDlg chooser({"HD Webcam", "USB Cam"}, skin);
  EXPECT_EQ(chooser.size(), QSize(500, 299));
  EXPECT_EQ(chooser.pos(), QPoint(400, 300));  // no owner to centre over
  EXPECT_TRUE(chooser.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(chooser.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(chooser.mask().contains(QPoint(499, 298)));
  EXPECT_EQ(chooser.GetComboBox()->geometry(), QRect(30, 100, 200, 20));
  EXPECT_EQ(chooser.GetComboBox()->currentIndex(), 0);
  EXPECT_EQ(chooser.GetChosenPosition(), 0);
  EXPECT_EQ(chooser.GetOkButton()->geometry(), QRect(270, 200, 97, 30));
  EXPECT_EQ(chooser.GetCancelButton()->geometry(), QRect(380, 200, 97, 30));
  const std::array<QString, 3> ok = {skin + "ok_normal.bmp", skin + "ok_hover.bmp", skin + "ok_click.bmp"};
  const std::array<QString, 3> cancel = {skin + "cancel_normal.bmp", skin + "cancel_hover.bmp",
                                         skin + "cancel_click.bmp"};
  EXPECT_EQ(chooser.GetOkButton()->GetSkinFiles(), ok);
  EXPECT_EQ(chooser.GetCancelButton()->GetSkinFiles(), cancel);
  EXPECT_TRUE(chooser.GetOkButton()->HasBitmap(CHoverButton::State::kPressed));
}

TEST_F(MainWindowTest, WithoutACameraThePreviewIsBlackAndTheOutputIs320By240) {
  CVidorraDlg& dialog = Start("");
  EXPECT_TRUE(Messages().isEmpty());  // no device is no message at start-up
  ASSERT_TRUE(WaitForPasses(2));
  const cv::Mat preview = PreviewOf(dialog);
  ASSERT_EQ(preview.size(), cv::Size(480, 360));
  EXPECT_EQ(cv::countNonZero(preview.reshape(1)), 0);
  cv::Mat output;
  ASSERT_TRUE(dialog.CopyOutputImage(output));
  EXPECT_EQ(output.size(), cv::Size(320, 240));
  EXPECT_EQ(cv::countNonZero(output.reshape(1)), 0);
  // What is painted on screen is that black picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.GetPreview()->grab().toImage().pixelColor(240, 180) == Qt::black; }, 5000));
}

TEST_F(MainWindowTest, A640By480VideoFillsThePreviewAndA640By480Output) {
  CTempFolder files;
  const std::string video = files.File("quarter.avi");
  ASSERT_TRUE(WriteTestVideo(video, cv::Size(640, 480), 1, 10.0));
  cv::VideoCapture reader(video, cv::CAP_FFMPEG);
  cv::Mat frame;
  ASSERT_TRUE(reader.read(frame));

  CVidorraDlg& dialog = Start("Desk Cam=" + video);
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(dialog.GetFrameSize(), cv::Size(640, 480));
  ASSERT_TRUE(WaitForPasses(2));

  cv::Mat expectedPreview;
  cv::resize(frame, expectedPreview, cv::Size(480, 360), 0, 0, cv::INTER_LINEAR);
  const cv::Mat preview = PreviewOf(dialog);
  EXPECT_EQ(FrameIndexOf(preview), 0);  // the picture, upright
  EXPECT_LT(MeanDifference(preview, expectedPreview), 1.0);

  cv::Mat output;
  ASSERT_TRUE(dialog.CopyOutputImage(output));
  ASSERT_EQ(output.size(), cv::Size(640, 480));
  EXPECT_EQ(FrameIndexOf(output), 0);
  EXPECT_LT(MeanDifference(output, frame), 3.0);  // scaled down and up again
}

TEST_F(MainWindowTest, AChosenCameraThatFailsToOpenFallsBackToThePreviousOne) {
  CTempFolder files;
  const std::string video = files.File("five.avi");  // five frames that tell their index
  ASSERT_TRUE(WriteTestVideo(video, cv::Size(640, 480), 5, 10.0));
  CVidorraDlg& dialog = Start("Desk Cam=" + video + ";Broken Cam=/nonexistent/camera.png");
  ASSERT_TRUE(Messages().isEmpty());
  ASSERT_EQ(dialog.GetCurrentWebcam(), 0);

  QStringList offered;
  AnswerSelection(1, &offered);
  dialog.OnWebcamSource();
  ASSERT_TRUE(WaitForCamera());
  EXPECT_EQ(offered, QStringList({"Desk Cam", "Broken Cam"}));
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().front().startsWith("Fail to open the webcam!\nthe file ")) << Messages().front().toStdString();
  EXPECT_EQ(dialog.GetCurrentWebcam(), 0);
  EXPECT_EQ(dialog.GetFrameSize(), cv::Size(640, 480));

  // The previous camera runs again: the preview keeps changing with the video's frames
  // (a dead camera would leave it frozen on the last picture).
  std::set<int> seen;
  const bool live = QTest::qWaitFor(
      [&] {
        const cv::Mat preview = PreviewOf(dialog);
        if (!preview.empty()) seen.insert(FrameIndexOf(preview));
        seen.erase(-1);
        return seen.size() >= 2;
      },
      5000);
  EXPECT_TRUE(live);
  cv::Mat output;
  ASSERT_TRUE(dialog.CopyOutputImage(output));
  EXPECT_EQ(output.size(), cv::Size(640, 480));
}

TEST_F(MainWindowTest, ACameraThatFailsAtStartUpIsReportedAndTheDefaultSizeIsUsed) {
  CVidorraDlg& dialog = Start("Broken Cam=/nonexistent/camera.png");
  // The reason comes on a second line.
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().front().startsWith("Fail to open the webcam!\nthe file ")) << Messages().front().toStdString();
  EXPECT_EQ(dialog.GetFrameSize(), cv::Size(320, 240));
  ASSERT_TRUE(WaitForPasses(1));
  cv::Mat output;
  ASSERT_TRUE(dialog.CopyOutputImage(output));
  EXPECT_EQ(output.size(), cv::Size(320, 240));
}

TEST_F(MainWindowTest, SwitchingToAWorkingCameraReplacesTheOutputSize) {
  CTempFolder files;
  const std::string video = files.File("wide.avi");
  ASSERT_TRUE(WriteTestVideo(video, cv::Size(640, 360), 1, 10.0));
  CVidorraDlg& dialog = Start("Desk Cam=" + kAstronaut + ";Wide Cam=" + video);
  QStringList offered;
  AnswerSelection(1, &offered);
  dialog.OnWebcamSource();
  ASSERT_TRUE(WaitForCamera());
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(dialog.GetCurrentWebcam(), 1);
  ASSERT_TRUE(WaitForPasses(2));
  cv::Mat output;
  ASSERT_TRUE(dialog.CopyOutputImage(output));
  EXPECT_EQ(output.size(), cv::Size(640, 360));
  EXPECT_EQ(FrameIndexOf(output), 0);
  EXPECT_EQ(FrameIndexOf(PreviewOf(dialog)), 0);  // stretched to 480 × 360, still upright
}

TEST_F(MainWindowTest, CancellingTheChoiceKeepsTheCurrentCamera) {
  CVidorraDlg& dialog = Start("Desk Cam=" + kAstronaut + ";Other Cam=" + kAstronaut);
  QStringList offered;
  AnswerSelection(-1, &offered);
  dialog.OnWebcamSource();
  ASSERT_TRUE(WaitForCamera());
  EXPECT_EQ(offered.size(), 2);
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(dialog.GetCurrentWebcam(), 0);
  EXPECT_EQ(dialog.GetFrameSize(), cv::Size(512, 512));
}

TEST_F(MainWindowTest, OnlyRejectedNamesMeanNoWebcamWhenTheButtonIsPressed) {
  CVidorraDlg& dialog = Start("USB2.0 Test Camera=" + kAstronaut + ";Fake Cam=" + kAstronaut);
  EXPECT_TRUE(Messages().isEmpty());  // nothing is said at start-up
  EXPECT_EQ(dialog.GetFrameSize(), cv::Size(320, 240));
  dialog.OnWebcamSource();
  ASSERT_TRUE(WaitForCamera());
  EXPECT_EQ(Messages(), QStringList({"There is no Webcam connected to your PC!"}));
}

// A picture camera that really takes `lateness` to start: until then each read waits out its
// timeout (at most what is left) and gives nothing.
class CSlowStartSource final : public ICaptureSource {
 public:
  CSlowStartSource(std::string path, std::chrono::milliseconds lateness)
      : m_file(std::move(path)), m_ready(std::chrono::steady_clock::now() + lateness) {}
  bool Open() override { return m_file.Open(); }
  void Close() override { m_file.Close(); }
  cv::Size GetFrameSize() const override { return m_file.GetFrameSize(); }
  bool ReadFrame(cv::Mat& frame, std::chrono::milliseconds timeout) override {
    const auto now = std::chrono::steady_clock::now();
    if (now < m_ready) {
      std::this_thread::sleep_until(std::min(m_ready, now + timeout));
      if (std::chrono::steady_clock::now() < m_ready) return false;
    }
    return m_file.ReadFrame(frame, timeout);
  }

 private:
  CFileSource m_file;
  std::chrono::steady_clock::time_point m_ready;
};

TEST_F(MainWindowTest, ACameraThatTakesSecondsToStartNeverFreezesTheWindow) {
  CTempFolder files;
  const std::string video = files.File("first.avi");
  ASSERT_TRUE(WriteTestVideo(video, cv::Size(640, 480), 1, 10.0));
  // Device 1 is slow: its first picture comes three seconds after it is opened.
  CVidorraDlg& dialog = Start("First=" + video + ";Slow=" + kAstronaut, VIDORRA_RUN_DIR, [&](int index) {
    return index == 1 ? std::make_unique<CSlowStartSource>(kAstronaut, std::chrono::milliseconds(3000))
                      : std::unique_ptr<CSlowStartSource>();
  });
  ASSERT_EQ(dialog.GetCurrentWebcam(), 0);
  ASSERT_TRUE(WaitForPasses(2));
  const cv::Mat before = PreviewOf(dialog);

  // A timer on the GUI thread counts its ticks while the slow camera opens.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(50);
  QStringList offered;
  AnswerSelection(1, &offered);
  const auto asked = std::chrono::steady_clock::now();
  dialog.OnWebcamSource();
  EXPECT_TRUE(dialog.IsOpeningCamera());
  EXPECT_EQ(dialog.GetStatusText(), QString::fromLatin1(kOpeningCameraStatus));
  // Meanwhile the picture stays the old camera's and the frame thread goes on.
  ASSERT_TRUE(WaitForPasses(10));
  EXPECT_TRUE(dialog.IsOpeningCamera());
  EXPECT_EQ(MeanDifference(PreviewOf(dialog), before), 0.0);

  ASSERT_TRUE(WaitForCamera());
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_GE(waited, 2.9);
  // The window answered all along: the timer fired (with a wide margin for a loaded machine).
  EXPECT_GE(ticks, static_cast<int>(waited * 20 / 3)) << "over " << waited << " s";
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("; ").toStdString();
  EXPECT_EQ(dialog.GetCurrentWebcam(), 1);
  EXPECT_EQ(dialog.GetFrameSize(), cv::Size(512, 512));
  EXPECT_EQ(dialog.GetStatusText(), QString::fromLatin1(kReadyStatus));
  ASSERT_TRUE(WaitForPasses(2));
  cv::Mat output;
  ASSERT_TRUE(dialog.CopyOutputImage(output));
  EXPECT_EQ(output.size(), cv::Size(512, 512));
}

}  // namespace
}  // namespace vidorra::test
