// Recording end to end in the window: a video camera, a real sound server started by the test,
// Record, five seconds, Stop; the file read back with ffprobe. Without a server the file has
// pictures only; a disk that fills up ends the recording by itself with a clear message.
#include <QLabel>
#include <QLineEdit>
#include <QTime>

#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/RecordController.h"
#include "filelist/RecordListCtrl.h"
#include "skin/HoverButton.h"
#include "skin/SkinLayout.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/recording/MediaProbe.h"
#include "tests/support/SoundServer.h"

namespace vidorra::test {
namespace {

class RecordingEndToEndTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(HaveMediaTools());
    // A 640 × 480 camera at 20 frames per second: a moving test pattern.
    m_clip = m_files.File("camera.avi");
    RunAndRead("ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=20 -t 3 -c:v mjpeg -q:v 5 " + ShellQuote(m_clip));
    ASSERT_TRUE(std::filesystem::exists(m_clip));
  }

  void StartRecordingInto(const std::string& folder) {
    Start("Clip=" + m_clip);
    static_cast<QLineEdit*>(Dialog().GetControl(kIdOutputFolder))->setText(QString::fromStdString(folder));
    ASSERT_TRUE(WaitForPasses(3));
    Click(kIdRecord);
    ASSERT_TRUE(Controller().IsRecording()) << Messages().join("; ").toStdString();
  }
  void Click(int id) { static_cast<CHoverButton*>(Dialog().GetControl(id))->click(); }
  QString ClockText() { return static_cast<QLabel*>(Dialog().GetControl(kIdClock))->text(); }
  CRecordController& Controller() { return *Dialog().GetRecordController(); }
  CRecordListCtrl& List() { return *Controller().GetList(); }

  CTempFolder m_files;
  CTempFolder m_out;
  std::string m_clip;
};

TEST_F(RecordingEndToEndTest, FiveSecondsWithTheMicrophone) {
  CSoundServer server(Home().Path());
  ASSERT_TRUE(server.IsRunning()) << "pulseaudio (scripts/setup-deps.sh) is needed";
  StartRecordingInto(m_out.Path());  // the gallery lists what that folder holds
  EXPECT_TRUE(Controller().GetRecording().HasSound());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ClockText() == "00:00:05"; }, 15000));
  Click(kIdStop);
  EXPECT_EQ(Dialog().GetStatusText(), "Ready");
  ASSERT_EQ(List().rowCount(), 1);
  EXPECT_EQ(List().item(0, 2)->text(), "00:00:05");
  const std::string path = List().GetRows()[0].strFullPath.toStdString();

  ExpectRecordingFile(path, 640, 480, 5.0, 0.5);
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("; ").toStdString();
}

// The studio keeps its own time: a GUI thread that hangs for three seconds (a slow dialog, a
// busy handler) loses neither sound nor pictures.
TEST_F(RecordingEndToEndTest, AGuiThreadBlockedForThreeSecondsLosesNothing) {
  CSoundServer server(Home().Path());
  ASSERT_TRUE(server.IsRunning()) << "pulseaudio (scripts/setup-deps.sh) is needed";
  StartRecordingInto(m_files.Path());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(Controller().GetRecording().HasSound());
  QTest::qWait(1000);
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the GUI thread hangs
  QTest::qWait(1000);
  Click(kIdStop);
  const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(List().rowCount(), 1);
  const std::string path = List().GetRows()[0].strFullPath.toStdString();
  // The clock counted the hung seconds too.
  EXPECT_NEAR(QTime::fromString(List().item(0, 2)->text(), "hh:mm:ss").msecsSinceStartOfDay() / 1000.0, recorded, 1.0);

  const ProbedFile file = ProbeMedia(path);
  ASSERT_TRUE(file.readable);
  const ProbedStream* video = file.Find("video");
  const ProbedStream* audio = file.Find("audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_NEAR(video->duration * 20.0, recorded * 20.0, 2.0) << "one picture every 50 ms";
  EXPECT_NEAR(audio->duration, video->duration, 0.3);
  const auto [quiet, at] = LongestQuietStretch(path);
  EXPECT_LT(quiet, 0.05) << "a gap of " << quiet << " s at " << at << " s";
}

TEST_F(RecordingEndToEndTest, WithoutASoundServerThePicturesAreRecorded) {
  StartRecordingInto(m_out.Path());  // the gallery lists what that folder holds
  EXPECT_FALSE(Controller().GetRecording().HasSound());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ClockText() == "00:00:02"; }, 10000));
  Click(kIdStop);
  ASSERT_EQ(List().rowCount(), 1);
  const ProbedFile file = ProbeMedia(List().GetRows()[0].strFullPath.toStdString());
  ASSERT_TRUE(file.readable);
  EXPECT_EQ(file.streams.size(), 1u);
  ASSERT_NE(file.Find("video"), nullptr);
  EXPECT_NEAR(file.Find("video")->duration, 2.0, 0.5);
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("; ").toStdString();
}

// A small tmpfs of its own, unmounted at the end.
class CSmallDisk {
 public:
  explicit CSmallDisk(const std::string& folder) : m_folder(folder) {
    std::filesystem::create_directories(folder);
    m_bMounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=400k") == 0;
  }
  ~CSmallDisk() {
    if (m_bMounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  bool IsMounted() const { return m_bMounted; }

 private:
  std::string m_folder;
  bool m_bMounted = false;
};

TEST_F(RecordingEndToEndTest, FullDiskEndsTheRecordingAndKeepsWhatWasWritten) {
  const std::string folder = m_files.File("small");
  CSmallDisk disk(folder);
  if (!disk.IsMounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  StartRecordingInto(folder);
  const std::string path = Controller().GetRecording().GetPath();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Controller().IsRecording(); }, 20000)) << "the disk never filled";
  EXPECT_EQ(Dialog().GetStatusText(), "Ready");
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages().front().contains("No space left on device")) << Messages().front().toStdString();
  EXPECT_TRUE(Messages().front().contains(QString::fromStdString(path))) << Messages().front().toStdString();
  ASSERT_EQ(List().rowCount(), 1) << "the file exists, so it is listed";

  const ProbedFile file = ProbeMedia(path);
  ASSERT_TRUE(file.readable);
  ASSERT_NE(file.Find("video"), nullptr);
  EXPECT_GT(file.Find("video")->duration, 0.5) << "the part already written plays";
  Click(kIdStop);  // nothing left to stop
  EXPECT_EQ(List().rowCount(), 1);
}

}  // namespace
}  // namespace vidorra::test
