// The settings window on a started main window: choices applied at once and kept across a
// restart, the mirrored preview beside an unmirrored output and snapshot, a paint stroke that
// lands under the pointer in the mirrored preview, and cameras of other shapes shown in their
// own shape; a microphone that cannot be opened is named under the level meter, whole.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>

#include "app/RecordController.h"
#include "app/SettingsDialog.h"
#include "browser/CategoryListBox.h"
#include "pipeline/ui/PreviewWidget.h"
#include "settings/StudioChoices.h"
#include "tests/app/EffectsWindowFixture.h"

namespace vidorra::test {
namespace {

class SettingsWindowTest : public EffectsWindowTest {
 protected:
  // A camera showing picture (written as a PNG of the test's own).
  std::string Camera(const cv::Mat& picture, const std::string& name = "camera.png") {
    const std::string path = m_pictures.File(name);
    EXPECT_TRUE(cv::imwrite(path, picture));
    return "Still=" + path;
  }
  // Left half red, right half blue.
  static cv::Mat Halves(cv::Size size) {
    cv::Mat picture(size, CV_8UC3, cv::Scalar(0, 0, 255));
    picture(cv::Rect(size.width / 2, 0, size.width - size.width / 2, size.height)).setTo(cv::Scalar(255, 0, 0));
    return picture;
  }
  CSettingsDialog& Settings() {
    Dialog().OpenSettings();
    EXPECT_NE(Dialog().GetSettingsDialog(), nullptr);
    return *Dialog().GetSettingsDialog();
  }
  // The preview widget as it paints itself now.
  QImage PreviewShown() {
    QCoreApplication::processEvents();
    return Dialog().GetPreview()->grab().toImage().convertToFormat(QImage::Format_RGB888);
  }
  static bool IsRed(QColor c) { return c.red() > 200 && c.blue() < 60; }
  static bool IsBlue(QColor c) { return c.blue() > 200 && c.red() < 60; }
  static bool IsBlack(QColor c) { return c.red() < 20 && c.green() < 20 && c.blue() < 20; }

  CTempFolder m_pictures;
};

TEST_F(SettingsWindowTest, ChoicesApplyAtOnceAndAreKeptAcrossARestart) {
  StartWithEffects(Camera(Halves({640, 480})));
  CSettingsDialog& settings = Settings();
  EXPECT_TRUE(settings.isVisible());
  EXPECT_FALSE(settings.GetMirrorBox()->isChecked()) << "no mirror by default";
  EXPECT_EQ(settings.GetFormatBox()->currentData().toString(), "avi");
  EXPECT_EQ(settings.GetSnapshotFormatBox()->currentData().toString(), "jpeg");
  EXPECT_EQ(settings.GetMicrophoneBox()->itemData(0).toString(), "default");
  EXPECT_EQ(settings.GetStartCategoryBox()->currentText(), "Distortions");
  // The camera's sizes: its own (a picture offers one).
  ASSERT_EQ(settings.GetCameraSizeBox()->count(), 2);
  EXPECT_EQ(settings.GetCameraSizeBox()->itemData(1).toString(), "640x480");

  settings.GetMirrorBox()->setChecked(true);
  settings.GetFormatBox()->setCurrentIndex(settings.GetFormatBox()->findData("webm"));
  settings.GetSnapshotFormatBox()->setCurrentIndex(settings.GetSnapshotFormatBox()->findData("png"));
  settings.GetStartCategoryBox()->setCurrentIndex(settings.GetStartCategoryBox()->findText("Scenes"));
  const std::string chosenFolder = m_pictures.File("chosen");
  std::filesystem::create_directory(chosenFolder);
  settings.SetFolderChooser([&](const QString&) { return QString::fromStdString(chosenFolder); });
  settings.GetFolderButton()->click();
  // Applied at once.
  EXPECT_TRUE(Dialog().GetPreview()->IsMirrored());
  EXPECT_EQ(Dialog().GetRecordController()->GetRecording().GetFormat(), RecordFormat::WebM);
  EXPECT_EQ(Dialog().GetRecordController()->GetOutputFolder().toStdString(), chosenFolder);
  EXPECT_EQ(settings.GetFolderField()->text().toStdString(), chosenFolder);
  settings.close();

  // Kept: a new start finds them all.
  Close();
  StartWithEffects(Camera(Halves({640, 480})));
  EXPECT_TRUE(Dialog().GetPreview()->IsMirrored());
  EXPECT_EQ(Dialog().GetRecordController()->GetRecording().GetFormat(), RecordFormat::WebM);
  EXPECT_EQ(Dialog().GetRecordController()->GetOutputFolder().toStdString(), chosenFolder);
  auto* categories = qobject_cast<CCategoryListBox*>(Dialog().GetControl(kIdCategoryList));
  ASSERT_NE(categories, nullptr);
  EXPECT_EQ(categories->GetCategoryName(categories->GetChosenCategory()), "Scenes");
  CSettingsDialog& again = Settings();
  EXPECT_TRUE(again.GetMirrorBox()->isChecked());
  EXPECT_EQ(again.GetFormatBox()->currentData().toString(), "webm");
  EXPECT_EQ(again.GetSnapshotFormatBox()->currentData().toString(), "png");
  EXPECT_EQ(again.GetStartCategoryBox()->currentText(), "Scenes");
  // A snapshot is a PNG now.
  Dialog().GetRecordController()->OnSnapshot();
  bool png = false;
  for (const auto& entry : std::filesystem::directory_iterator(chosenFolder)) png = png || entry.path().extension() == ".png";
  EXPECT_TRUE(png);
}

TEST_F(SettingsWindowTest, MirroredPreviewWhileOutputAndSnapshotStayUnmirrored) {
  StartWithEffects(Camera(Halves({640, 480})));
  Settings().GetMirrorBox()->setChecked(true);
  ASSERT_TRUE(WaitForPasses(3));
  const QImage shown = PreviewShown();
  const QRect picture = Dialog().GetPreview()->GetPictureRect();
  EXPECT_TRUE(IsBlue(shown.pixelColor(picture.left() + 20, picture.center().y()))) << "mirrored: blue on the left";
  EXPECT_TRUE(IsRed(shown.pixelColor(picture.right() - 20, picture.center().y())));
  cv::Mat output;
  ASSERT_TRUE(Dialog().CopyOutputImage(output));
  EXPECT_EQ(output.at<cv::Vec3b>(240, 20), cv::Vec3b(0, 0, 255)) << "the output is not mirrored";

  const std::string folder = Dialog().GetRecordController()->GetOutputFolder().toStdString();
  Dialog().GetRecordController()->OnSnapshot();
  std::string snapshot;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) snapshot = entry.path().string();
  ASSERT_FALSE(snapshot.empty());
  const cv::Mat saved = cv::imread(snapshot, cv::IMREAD_COLOR);
  ASSERT_EQ(saved.size(), cv::Size(640, 480));
  const cv::Vec3b left = saved.at<cv::Vec3b>(240, 20);
  EXPECT_GT(left[2], 200);
  EXPECT_LT(left[0], 60) << "the snapshot's left is red, as the camera's";

  // Off again (after the snapshot's flash): the preview shows the camera as it is.
  QTest::qWait(CPreviewWidget::kFlashMs + 100);
  Dialog().GetSettingsDialog()->GetMirrorBox()->setChecked(false);
  EXPECT_TRUE(IsRed(PreviewShown().pixelColor(picture.left() + 20, picture.center().y())));
}

TEST_F(SettingsWindowTest, APaintStrokeLandsUnderThePointerInTheMirroredPreview) {
  StartWithEffects(Camera(cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 0, 0))));
  Settings().GetMirrorBox()->setChecked(true);
  Dialog().GetSettingsDialog()->close();
  Click(kIdPaint);
  Click(kIdBrush5);  // 10 pixels wide, white
  // A vertical stroke at x = 100 of the preview.
  MoveTo(100, 80);
  Press(100, 80);
  for (int y : {90, 140, 200}) {
    MoveTo(100, y);
    ASSERT_TRUE(WaitForPasses(2));
  }
  Release(100, 200);
  ASSERT_TRUE(WaitForPasses(3));
  const QImage shown = PreviewShown();
  const QColor under = shown.pixelColor(100, 140);
  EXPECT_GT(under.red(), 200) << "white under the pointer";
  EXPECT_GT(under.green(), 200);
  EXPECT_TRUE(IsBlack(shown.pixelColor(kWorkingWidth - 1 - 100, 140))) << "nothing at the mirrored place";
  // In the output (not mirrored) the stroke is at the mirrored column.
  const cv::Mat picture = PreviewPicture();
  EXPECT_EQ(picture.at<cv::Vec3b>(140, kWorkingWidth - 1 - 100), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(picture.at<cv::Vec3b>(140, 100), cv::Vec3b(0, 0, 0));
}

TEST_F(SettingsWindowTest, CamerasOfOtherShapesKeepTheirShapeInThePreviewAndTheirSize) {
  struct Case {
    const char* what;
    cv::Size size;
    QPoint bar;  // a point of the preview that the picture leaves black
  };
  const Case cases[] = {{"16:9", {640, 360}, {240, 10}}, {"square", {400, 400}, {20, 180}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWithEffects(Camera(cv::Mat(c.size, CV_8UC3, cv::Scalar(0, 200, 0)), std::string(c.what) + ".png"));
    ASSERT_TRUE(WaitForPasses(3));
    EXPECT_EQ(Dialog().GetStudio()->GetOutputSize(), c.size) << "recorded and shared at the camera's own size";
    const QRect picture = Dialog().GetPreview()->GetPictureRect();
    EXPECT_NEAR(double(picture.width()) / picture.height(), double(c.size.width) / c.size.height, 0.02);
    const QImage shown = PreviewShown();
    EXPECT_TRUE(IsBlack(shown.pixelColor(c.bar))) << "a bar";
    EXPECT_GT(shown.pixelColor(picture.center()).green(), 150) << "the picture";
    Close();
  }
}

// The test's HOME names three microphones: "default", whose recording file is missing so it
// cannot be opened, a quiet one that works, and one of a long name that cannot be opened. ALSA
// reads this on its first use in the test's process, which comes after Start.
TEST_F(SettingsWindowTest, AMicrophoneProblemIsShownWholeUnderTheMeter) {
  const std::string missing = m_pictures.File("no-such-recording.raw");
  const auto failing = [&](const std::string& name) {
    return "pcm." + name + " {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n  infile \"" + missing +
           "\"\n  format \"raw\"\n  hint { show on description \"Unplugged\" }\n}\n";
  };
  const std::string longName = "vidorra_unplugged_microphone_of_a_rather_long_name_that_wraps_over_lines";
  std::ofstream(Home().File(".asoundrc")) << failing("!default") << failing(longName)
                                           << "pcm.vidorraquietmic {\n  type null\n"
                                              "  hint { show on description \"Quiet\" }\n}\n";
  StartWithEffects(Camera(Halves({640, 480})));
  CSettingsDialog& settings = Settings();
  QLabel* problem = settings.GetLevelProblem();
  QWidget* meter = settings.GetLevelMeter();
  const auto inDialog = [&](QWidget* widget) { return QRect(widget->mapTo(&settings, QPoint(0, 0)), widget->size()); };
  // The problem is shown whole: as tall as its lines need at its width, between the meter and
  // the output folder's row.
  const auto expectShownWhole = [&](const char* when, const std::string& device) {
    SCOPED_TRACE(when);
    QCoreApplication::processEvents();
    ASSERT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().contains(QString::fromStdString("\"" + device + "\" cannot be opened")))
        << problem->text().toStdString();
    EXPECT_GE(problem->height(), problem->heightForWidth(problem->width())) << "no line cut off";
    const QRect text = inDialog(problem);
    EXPECT_FALSE(text.intersects(inDialog(meter))) << "not over the meter";
    EXPECT_GE(text.top(), inDialog(meter).bottom());
    EXPECT_LT(text.bottom(), inDialog(settings.GetFolderField()).top()) << "not over the next row";
  };

  expectShownWhole("opened with a microphone that fails", "default");
  QComboBox* microphones = settings.GetMicrophoneBox();
  microphones->setCurrentIndex(microphones->findData("vidorraquietmic"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(problem->isVisible()) << "a working microphone has no problem";
  EXPECT_TRUE(meter->isVisible());
  ASSERT_GE(microphones->findData(QString::fromStdString(longName)), 0);
  microphones->setCurrentIndex(microphones->findData(QString::fromStdString(longName)));
  expectShownWhole("another failing microphone chosen, the problem longer", longName);
  // Made as narrow as the window can be: more lines, still whole.
  settings.resize(settings.minimumWidth(), settings.height());
  expectShownWhole("the window at its narrowest", longName);
}

}  // namespace
}  // namespace vidorra::test
