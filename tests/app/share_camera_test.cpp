// "Share as camera": the setting, the menu entry, and the running program's picture read by
// another program through PipeWire.
#include <QAction>
#include <QMenu>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>

#include "app/ShareCamera.h"
#include "effects/FilterEffect.h"
#include "effects/manager/EffectManager.h"
#include "settings/Settings.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/effects/EffectTestSupport.h"
#include "tests/support/PipeWireSession.h"

namespace vidorra::test {
namespace {

const std::string kAstronaut = std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png";

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ShareCameraTest : public MainWindowTest {
 protected:
  // The window's own folder: its settings file belongs to the test.
  CTempFolder m_exeDir;
  CScopedEnvironment m_runtime;
};

TEST_F(ShareCameraTest, EntryFollowsTheSettingAndWithoutPipeWireTheProgramRunsOn) {
  CTempFolder emptyRuntime;  // no PipeWire here
  m_runtime.Set("XDG_RUNTIME_DIR", emptyRuntime.Path());
  m_runtime.Unset("PIPEWIRE_REMOTE");
  CVidorraDlg& dialog = Start("Pic=" + kAstronaut, QString::fromStdString(m_exeDir.Path()));
  CShareCamera* share = dialog.GetShareCamera();
  ASSERT_NE(share, nullptr);
  EXPECT_TRUE(share->IsEnabled());  // on by default
  EXPECT_FALSE(share->IsSharing());
  EXPECT_TRUE(WaitForPasses(3));    // the frame thread runs as before
  EXPECT_EQ(dialog.GetStatusText(), QStringLiteral("Ready."));  // as without the setting: one log line

  // The entries are ticked only while something is shared.
  QMenu menu;
  QAction* entry = share->CreateAction(&menu);
  menu.addAction(entry);
  EXPECT_EQ(entry->text(), QStringLiteral("Share as camera"));
  EXPECT_TRUE(entry->isCheckable());
  EXPECT_FALSE(entry->isChecked());
  QAction* other = share->CreateAction(&menu);  // the other menu's entry follows along

  // Turned off: the setting is kept and the problem leaves the status line.
  share->SetEnabled(false);
  EXPECT_FALSE(share->IsEnabled());
  EXPECT_FALSE(other->isChecked());
  EXPECT_FALSE(ReadVirtualCamera(m_exeDir.Path()));
  EXPECT_NE(ReadText(m_exeDir.File("Vidorra.ini")).find("VirtualCamera=0"), std::string::npos);
  EXPECT_EQ(dialog.GetStatusText(), QStringLiteral("Ready."));

  // Asked for again without PipeWire: the status line says why nothing is shared, and the
  // entry the user ticked goes back to unticked.
  other->trigger();
  EXPECT_TRUE(share->IsEnabled());
  EXPECT_TRUE(ReadVirtualCamera(m_exeDir.Path()));
  EXPECT_FALSE(entry->isChecked());
  EXPECT_FALSE(other->isChecked());
  EXPECT_FALSE(share->IsSharing());
  EXPECT_TRUE(dialog.GetStatusText().startsWith("Share as camera: PipeWire is not available"))
      << dialog.GetStatusText().toStdString();
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(ShareCameraTest, StartsOffWhenTheSettingIsOff) {
  ASSERT_TRUE(WriteVirtualCamera(m_exeDir.Path(), false));
  CVidorraDlg& dialog = Start("", QString::fromStdString(m_exeDir.Path()));
  EXPECT_FALSE(dialog.GetShareCamera()->IsEnabled());
  EXPECT_FALSE(dialog.GetShareCamera()->IsSharing());
  QMenu menu;
  EXPECT_FALSE(dialog.GetShareCamera()->CreateAction(&menu)->isChecked());
}

// The whole road: a picture camera, a negative filter, the node read by pipewiresrc.
TEST_F(ShareCameraTest, AnotherProgramReadsTheOutputImageAtTwentyFramesASecond) {
  CPipeWireSession session;
  if (CPipeWireSession::Command("command -v gst-launch-1.0").empty()) GTEST_SKIP() << "no GStreamer";
  ASSERT_TRUE(session.IsReady()) << session.Log();
  EffectDescriptor negative;
  negative.nPackageType = 5;
  negative.nFilter = 10;  // the negative filter
  ASSERT_TRUE(WritePackage(m_exeDir.File("negative.eft"), negative));

  CVidorraDlg& dialog = Start("Pic=" + kAstronaut, QString::fromStdString(m_exeDir.Path()));
  ASSERT_TRUE(dialog.GetEffectManager()->LoadEffect(m_exeDir.File("negative.eft")));
  CShareCamera& share = *dialog.GetShareCamera();
  ASSERT_TRUE(share.IsSharing());
  EXPECT_FALSE(dialog.GetStatusText().startsWith("Share as camera:"));
  ASSERT_TRUE(QTest::qWaitFor([] { return CPipeWireSession::HasNode("Vidorra"); }, 10000));
  ASSERT_TRUE(WaitForPasses(3));

  CChildProcess consumer;
  ASSERT_TRUE(consumer.Start({"gst-launch-1.0", "-q", "pipewiresrc", "target-object=Vidorra", "!",
                              "video/x-raw,format=BGRx", "!", "fakesink"},
                             session.Folder().File("consumer.log")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return share.GetFramesSent() > 0; }, 10000));
  const auto start = std::chrono::steady_clock::now();
  const uint64_t first = share.GetFramesSent();
  QTest::qWait(5000);
  const uint64_t last = share.GetFramesSent();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  consumer.Stop();
  EXPECT_NEAR(double(last - first) / seconds, 20.0, 2.0) << (last - first) << " frames in " << seconds << " s";

  // The frames are the output image: the camera's size, the negative drawn.
  const std::string folder = session.Folder().File("frames");
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(consumer.Start({"gst-launch-1.0", "-q", "pipewiresrc", "target-object=Vidorra",
                              "num-buffers=3", "!", "video/x-raw,format=BGRx", "!", "videoconvert", "!",
                              "pngenc", "!", "multifilesink", "location=" + folder + "/f%02d.png"},
                             session.Folder().File("consumer.log")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !consumer.IsRunning(); }, 20000));
  const cv::Mat frame = cv::imread(folder + "/f02.png", cv::IMREAD_COLOR);
  cv::Mat output;
  ASSERT_TRUE(dialog.CopyOutputImage(output));
  ASSERT_EQ(frame.size(), cv::Size(512, 512));
  EXPECT_EQ(cv::norm(frame, output, cv::NORM_INF), 0.0);
  cv::Mat photo = cv::imread(kAstronaut, cv::IMREAD_COLOR);
  cv::Mat difference;
  cv::absdiff(frame, ~photo, difference);
  EXPECT_LT(cv::mean(difference)[0], 10.0);  // the negative, through the working size and back

  // Off removes the node; on brings it back.
  QMenu menu;
  QAction* entry = share.CreateAction(&menu);
  EXPECT_TRUE(entry->isChecked());
  entry->trigger();
  EXPECT_FALSE(entry->isChecked());
  EXPECT_TRUE(QTest::qWaitFor([] { return !CPipeWireSession::HasNode("Vidorra"); }, 10000));
  entry->trigger();
  EXPECT_TRUE(share.IsSharing());
  EXPECT_TRUE(entry->isChecked());
  EXPECT_TRUE(QTest::qWaitFor([] { return CPipeWireSession::HasNode("Vidorra"); }, 10000));
  Close();  // before the session ends
}

}  // namespace
}  // namespace vidorra::test
