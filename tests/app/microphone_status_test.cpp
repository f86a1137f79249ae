// The recording commands tell the user when a recording has no sound: a microphone that is
// busy at Record, or one that is unplugged while the recording runs, is named in the status
// with the reason, and the recording goes on to a whole file. The product's ALSA capture runs
// on a failing test device (tests/recording/FakeAlsa.h).
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>

#include "app/RecordController.h"
#include "recording/WaveSoundDevice.h"
#include "settings/Settings.h"
#include "skin/SkinLayout.h"
#include "studio/StudioEvents.h"
#include "tests/recording/FakeAlsa.h"
#include "tests/recording/MediaProbe.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {
namespace {

// The window's part of the studio's news: a sound problem brings the recording status up to
// date on the GUI thread.
class SoundNews final : public QObject, public IStudioEvents {
 public:
  std::function<void()> onSoundProblem;
  void OnCameraOpened(int, cv::Size) override {}
  void OnCameraOpenFailed(int, std::string) override {}
  void OnCameraLost(std::string) override {}
  void OnEffectFinished(std::string) override {}
  void OnEffectSelectionChanged() override {}
  void OnRecordingFailed(std::string) override {}
  void OnPicturesRepeated() override {}
  void OnSoundProblem(std::string) override {
    QMetaObject::invokeMethod(this, [this] { onSoundProblem(); }, Qt::QueuedConnection);
  }
  void OnSharingChanged(bool, std::string) override {}
};

class MicrophoneStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveMediaTools());
    ASSERT_TRUE(WriteVirtualCamera(m_exeDir.Path(), false));
    m_folder.setText(QString::fromStdString(m_out.Path()));
    m_controls[kIdOutputFolder] = &m_folder;
    m_controls[kIdClock] = &m_clock;
    StudioOptions options;
    options.exeDir = m_exeDir.Path();
    options.makeSoundDevice = [this] { return std::make_unique<CWaveSoundDevice>(kSoundBufferDurationMs, &m_alsa); };
    m_studio = std::make_unique<CStudio>(options, m_news);
    m_studio->Start();

    RecordControllerParts parts;
    parts.window = &m_window;
    parts.control = [this](int id) -> QWidget* {
      const auto found = m_controls.find(id);
      return found == m_controls.end() ? nullptr : found->second;
    };
    parts.setStatus = [this](const QString& status) { m_status = status; };
    parts.studio = m_studio.get();
    m_controller = std::make_unique<CRecordController>(parts);
    m_news.onSoundProblem = [this] { m_controller->ShowRecordingStatus(); };
  }
  void TearDown() override {
    m_controller.reset();
    m_studio.reset();
  }

  // Stops the recording; the file it made.
  ProbedFile StopAndProbe() {
    const std::string path = m_controller->GetRecording().GetPath();
    m_controller->OnStop();
    EXPECT_EQ(m_status, "Ready");
    return ProbeMedia(path);
  }

  QApplication& m_application = TestApplication();  // before the widgets
  CFakeAlsaCalls m_alsa;
  CTempFolder m_out;
  QWidget m_window;
  QLineEdit m_folder;
  QLabel m_clock;
  std::map<int, QWidget*> m_controls;
  CTempFolder m_exeDir;  // the studio's settings: nothing shared
  SoundNews m_news;
  std::unique_ptr<CStudio> m_studio;
  QString m_status;
  std::unique_ptr<CRecordController> m_controller;
};

TEST_F(MicrophoneStatusTest, BusyMicrophoneIsNamedInTheStatusAndThePicturesAreRecorded) {
  m_alsa.RefuseOpen(-EBUSY);
  m_controller->OnRecord();
  ASSERT_TRUE(m_controller->IsRecording());
  EXPECT_EQ(m_status.toStdString(),
            "Recording (no sound: the sound device \"default\" cannot be opened: Device or resource busy)");
  QTest::qWait(600);
  const ProbedFile file = StopAndProbe();
  ASSERT_TRUE(file.readable);
  EXPECT_EQ(file.Find("audio"), nullptr);
  ASSERT_NE(file.Find("video"), nullptr);
  EXPECT_GT(file.Find("video")->duration, 0.3);
}

TEST_F(MicrophoneStatusTest, UnpluggedMicrophoneChangesTheStatusAndTheRecordingGoesOn) {
  m_controller->OnRecord();
  ASSERT_TRUE(m_controller->IsRecording());
  EXPECT_EQ(m_status, "Recording");
  QTest::qWait(700);
  m_alsa.Unplug();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_status != "Recording"; }, 3000)) << "the status never changed";
  EXPECT_EQ(m_status.toStdString(),
            "Recording (no sound: the sound device \"default\" failed during the capture: No such device)");
  EXPECT_TRUE(m_controller->IsRecording());
  QTest::qWait(800);
  const ProbedFile file = StopAndProbe();
  ASSERT_TRUE(file.readable);
  ASSERT_NE(file.Find("video"), nullptr);
  ASSERT_NE(file.Find("audio"), nullptr);
  EXPECT_NEAR(file.Find("audio")->duration, file.Find("video")->duration, 0.6) << "silence after the unplug";
}

}  // namespace
}  // namespace vidorra::test
