// A PipeWire camera as the window's webcam: listed, opened, shown, and lost without a hang; its
// sizes in the settings window.
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <opencv2/core.hpp>

#include "app/SettingsDialog.h"
#include "capture/ui/WebcamSelectDlg.h"
#include "pipeline/ui/PreviewWidget.h"
#include "skin/HoverButton.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/capture/PipeWireTestCamera.h"
#include "tests/support/PipeWireSession.h"

namespace vidorra::test {
namespace {

TEST_F(MainWindowTest, APipeWireCameraIsListedOpenedShownAndLostWithoutAHang) {
  if (CPipeWireSession::Command("command -v gst-launch-1.0").empty()) GTEST_SKIP() << "no GStreamer";
  CPipeWireSession session;
  ASSERT_TRUE(session.IsReady()) << session.Log();
  CChildProcess camera;
  ASSERT_TRUE(camera.Start({"gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "pattern=ball", "!",
                            "video/x-raw,format=I420,width=640,height=480,framerate=20/1", "!",
                            "pipewiresink", "mode=provide",
                            "stream-properties=props,media.class=Video/Source,node.name=testcam"},
                           session.Folder().File("camera.log")));
  ASSERT_TRUE(CPipeWireSession::WaitFor([] { return CPipeWireSession::HasNode("testcam"); }));

  CTempFolder exeDir;  // the window's settings file belongs to the test
  CVidorraDlg& dialog =
      Start("Pic=" + std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png", QString::fromStdString(exeDir.Path()));
  // The program's own camera node is up now, and still never offered as an input.
  ASSERT_TRUE(QTest::qWaitFor([] { return CPipeWireSession::HasNode("Vidorra"); }, 10000));
  dialog.RefreshWebcamList();
  ASSERT_EQ(dialog.GetWebcamList().size(), 2u);
  EXPECT_EQ(dialog.GetWebcamList()[0].strName, "gst-launch-1.0");  // the publisher's description
  EXPECT_EQ(dialog.GetWebcamList()[1].strName, "Pic");
  EXPECT_EQ(dialog.GetCurrentWebcam(), 0);
  EXPECT_EQ(dialog.GetFrameSize(), cv::Size(640, 480));
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(" | ").toStdString();

  // The preview shows the moving ball.
  ASSERT_TRUE(WaitForPasses(3));
  cv::Mat first, later;
  ASSERT_TRUE(dialog.GetPreview()->CopyImage(first));
  EXPECT_GT(cv::norm(first, cv::NORM_INF), 0.0);
  QTest::qWait(300);
  ASSERT_TRUE(WaitForPasses(2));
  ASSERT_TRUE(dialog.GetPreview()->CopyImage(later));
  EXPECT_GT(cv::norm(first, later, cv::NORM_L1), 0.0);

  // The camera goes away: the window says so and offers the cameras there are now; the picture
  // camera is taken. The window still closes within its bounded wait (Close checks it).
  QStringList offered;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* chooser = qobject_cast<CWebcamSelectDlg*>(widget);
      if (chooser == nullptr || !chooser->isVisible()) continue;
      answer.stop();
      for (int i = 0; i < chooser->GetComboBox()->count(); ++i) offered << chooser->GetComboBox()->itemText(i);
      chooser->GetOkButton()->click();  // the first entry
    }
  });
  answer.start(20);
  camera.Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 10000));
  ASSERT_TRUE(WaitForCamera());
  EXPECT_EQ(dialog.GetStatusText(), QStringLiteral("Webcam lost: the PipeWire camera went away"));
  EXPECT_EQ(offered, QStringList({"Pic"}));
  EXPECT_EQ(dialog.GetFrameSize(), cv::Size(512, 512));
  EXPECT_TRUE(WaitForPasses(3));
  Close();
}

// A camera offering any size from 160 × 120 to 1280 × 720: the settings window lists the common
// sizes inside, and a size chosen there is what the camera then delivers.
TEST_F(MainWindowTest, APipeWireCamerasSizesAreChosenInTheSettingsWindow) {
  CPipeWireSession session;
  ASSERT_TRUE(session.IsReady()) << session.Log();
  CPipeWireTestCamera camera;
  ASSERT_TRUE(camera.Start("rangecam", [](spa_pod_builder& b) {
    return std::vector<const spa_pod*>{CPipeWireTestCamera::RangeOfSizes(b, {640, 480}, {160, 120}, {1280, 720})};
  }));
  ASSERT_TRUE(CPipeWireSession::WaitFor([] { return CPipeWireSession::HasNode("rangecam"); }));

  CTempFolder exeDir;
  CVidorraDlg& dialog =
      Start("Pic=" + std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png", QString::fromStdString(exeDir.Path()));
  ASSERT_EQ(dialog.GetCurrentWebcam(), 0);
  EXPECT_EQ(dialog.GetFrameSize(), cv::Size(640, 480));
  dialog.OpenSettings();
  CSettingsDialog* settings = dialog.GetSettingsDialog();
  ASSERT_NE(settings, nullptr);
  QStringList sizes;
  QComboBox* box = settings->GetCameraSizeBox();
  for (int i = 1; i < box->count(); ++i) sizes << box->itemData(i).toString();
  EXPECT_EQ(sizes, QStringList({"1280x720", "1024x576", "800x600", "640x480", "640x360", "352x288", "320x240",
                                "160x120"}));
  box->setCurrentIndex(box->findData("1280x720"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.GetFrameSize() == cv::Size(1280, 720); }, 10000));
  EXPECT_EQ(camera.AgreedSize(), cv::Size(1280, 720)) << "the camera delivers that size, not a scaled picture";
  EXPECT_TRUE(WaitForPasses(3));
  Close();
}

}  // namespace
}  // namespace vidorra::test
