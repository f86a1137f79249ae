// The recording commands tell the user when a recording has no sound: a microphone that is
// busy at Record, or one that is unplugged while the recording runs, is named in the status
// with the reason, and the recording goes on to a whole file. The product's ALSA capture runs
// on a failing test device (tests/recording/FakeAlsa.h).
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <map>

#include "app/RecordController.h"
#include "pipeline/AutoResetEvent.h"
#include "pipeline/LockedImage.h"
#include "recording/WaveSoundDevice.h"
#include "skin/SkinLayout.h"
#include "tests/recording/FakeAlsa.h"
#include "tests/recording/MediaProbe.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {
namespace {

class MicrophoneStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveMediaTools());
    m_output.Reset(cv::Size(160, 120));
    m_folder.setText(QString::fromStdString(m_out.Path()));
    m_controls[kIdOutputFolder] = &m_folder;
    m_controls[kIdClock] = &m_clock;
    // The window's 10 ms encoder clock.
    QObject::connect(&m_pace, &QTimer::timeout, [this] { m_paceEvent.Set(); });
    m_pace.start(10);

    RecordControllerParts parts;
    parts.window = &m_window;
    parts.control = [this](int id) -> QWidget* {
      const auto found = m_controls.find(id);
      return found == m_controls.end() ? nullptr : found->second;
    };
    parts.setStatus = [this](const QString& status) { m_status = status; };
    parts.paceEvent = &m_paceEvent;
    parts.output = &m_output;
    parts.makeSoundDevice = [this] { return std::make_unique<CWaveSoundDevice>(kSoundBufferDurationMs, &m_alsa); };
    m_controller = std::make_unique<CRecordController>(parts);
  }
  void TearDown() override { m_controller.reset(); }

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
  QTimer m_pace;
  CAutoResetEvent m_paceEvent;
  CLockedImage m_output;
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
