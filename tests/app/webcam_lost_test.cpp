// The main window with emulated V4L2 cameras (tests/capture/EmulatedV4l2.h): a camera that is
// unplugged while previewing, and a camera this user may not open.

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "capture/ui/WebcamSelectDlg.h"
#include "skin/HoverButton.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/capture/CaptureTestFiles.h"
#include "tests/capture/EmulatedV4l2.h"

namespace vidorra::test {
namespace {

// The emulated cameras outlive the window, which the base fixture closes in TearDown.
class LostWebcamTest : public MainWindowTest {
 protected:
  LostWebcamTest() { m_pV4l2Calls = &m_v4l2; }
  CEmulatedV4l2 m_v4l2;
};

// Answers the webcam selection dialog whenever it shows up: records the names it offers and
// picks position (cancels when negative).
void AnswerSelectionWhenShown(QObject* context, int position, QStringList* offered) {
  auto* timer = new QTimer(context);
  QObject::connect(timer, &QTimer::timeout, [timer, position, offered] {
    if (AnswerShownSelection(position, offered)) timer->stop();
  });
  timer->start(20);
}

TEST_F(LostWebcamTest, AnUnpluggedCameraIsToldInTheStatusAndTheListIsOfferedAgain) {
  const std::string node = m_v4l2.Plug(0, SEmulatedCamera{});
  CTempFolder files;
  const std::string video = files.File("desk.avi");
  ASSERT_TRUE(WriteTestVideo(video, cv::Size(320, 240), 2, 10.0));
  CVidorraDlg& dialog = Start("Desk Cam=" + video);
  ASSERT_TRUE(Messages().isEmpty());
  ASSERT_EQ(dialog.GetCurrentWebcam(), 0);
  ASSERT_EQ(dialog.GetFrameSize(), cv::Size(640, 480));
  ASSERT_TRUE(WaitForPasses(2));

  QStringList offered;
  AnswerSelectionWhenShown(&dialog, 0, &offered);
  m_v4l2.Unplug(node);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 10000));
  ASSERT_TRUE(WaitForCamera());
  EXPECT_EQ(offered, QStringList({"Desk Cam"}));  // the list as it is now
  EXPECT_TRUE(dialog.GetStatusText().startsWith("Webcam lost:")) << dialog.GetStatusText().toStdString();
  EXPECT_TRUE(dialog.GetStatusText().contains("unplugged"));
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(m_v4l2.Counters(node).openDescriptors, 0);
  // The other camera was chosen and runs.
  EXPECT_EQ(dialog.GetCurrentWebcam(), 0);
  EXPECT_EQ(dialog.GetFrameSize(), cv::Size(320, 240));
  ASSERT_TRUE(WaitForPasses(2));
  cv::Mat output;
  ASSERT_TRUE(dialog.CopyOutputImage(output));
  EXPECT_GE(FrameIndexOf(output), 0);
}

TEST_F(LostWebcamTest, AStalledCameraKeepsThePictureAndTheWindowStillClosesInBoundedTime) {
  const std::string node = m_v4l2.Plug(0, SEmulatedCamera{});
  CVidorraDlg& dialog = Start();
  ASSERT_TRUE(WaitForPasses(2));
  m_v4l2.SetStalled(node, true);
  ASSERT_TRUE(WaitForPasses(2));  // each pass waits out the camera's timeout, then goes on
  cv::Mat output;
  ASSERT_TRUE(dialog.CopyOutputImage(output));
  const cv::Scalar mean = cv::mean(output);
  EXPECT_GT(mean[0] + mean[1] + mean[2], 100.0);  // the last picture, not black
  EXPECT_EQ(dialog.GetStatusText(), kReadyStatus);  // a stall is no loss
  Close();  // waits for the end of the window and checks that the frame thread is done
}

TEST_F(LostWebcamTest, ACameraThisUserMayNotOpenIsNamedWithTheReason) {
  SEmulatedCamera locked;
  locked.bPermissionDenied = true;
  const std::string node = m_v4l2.Plug(0, locked);
  CVidorraDlg& dialog = Start();
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_TRUE(dialog.GetStatusText().startsWith(QString::fromStdString(node + ": no permission")))
      << dialog.GetStatusText().toStdString();
  dialog.OnWebcamSource();
  ASSERT_TRUE(WaitForCamera());
  ASSERT_EQ(Messages().size(), 1);
  const QStringList lines = Messages().front().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "There is no Webcam connected to your PC!");
  EXPECT_TRUE(lines[1].startsWith(QString::fromStdString(node + ": no permission"))) << lines[1].toStdString();
}

}  // namespace
}  // namespace vidorra::test
