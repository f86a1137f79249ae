// CRecording: Record and Stop with the encoder thread, the sound path from the device's capture
// thread through the ring into the file, and what the owner is told when the file cannot be
// written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "recording/Recording.h"
#include "recording/WaveSoundDevice.h"
#include "tests/recording/FakeAlsa.h"
#include "tests/recording/FakeSoundDevice.h"
#include "tests/recording/MediaProbe.h"
#include "tests/support/TempFolder.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

// Runs whole recordings with a fake microphone, or with the real capture code over fake ALSA
// calls, and judges them by the finished file and by what the owner was told. The fixture holds
// what a recording borrows by pointer: the pace event, the output image and the event receiver. A
// test sizes the image, calls Record, lets Run set the pace and then calls Stop, whose path goes
// to the probes. Failure reasons are kept behind a mutex, as they may arrive on another thread
// while the test reads them.
class CFailureCatcher final : public IRecordingEvents {
 public:
  void OnRecordingFailed(std::string reason) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reasons.push_back(std::move(reason));
  }
  std::vector<std::string> Reasons() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reasons;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_reasons;
};

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(HaveMediaTools()); }

  // The flag is captured by value because the factory may run after this call has returned.
  std::unique_ptr<CRecording> MakeRecording(bool microphone) {
    return MakeRecording([microphone] { return std::make_unique<CFakeSoundDevice>(microphone); });
  }
  // The recording is given pointers to the fixture's members; each test holds it in a local
  // variable, which is destroyed before them.
  std::unique_ptr<CRecording> MakeRecording(SoundDeviceFactory makeSoundDevice) {
    RecordingParts parts;
    parts.paceEvent = &m_pace;
    parts.output = &m_output;
    parts.events = &m_failures;
    parts.makeSoundDevice = std::move(makeSoundDevice);
    return std::make_unique<CRecording>(parts);
  }

  // Plays the owner's clock for duration: the 10 ms encoder pace.
  void Run(CRecording&, std::chrono::milliseconds duration, const std::function<void(int)>& eachTick = {}) {
    const auto end = std::chrono::steady_clock::now() + duration;
    // The end is judged by the clock and not by counting ticks, since each sleep lasts 10 ms or
    // more: tick 100 comes at 1 s or a little later.
    for (int tick = 0; std::chrono::steady_clock::now() < end; ++tick) {
      m_pace.Set();
      if (eachTick) eachTick(tick);
      std::this_thread::sleep_for(10ms);
    }
  }

  CAutoResetEvent m_pace;
  CLockedImage m_output;
  CFailureCatcher m_failures;
  CTempFolder m_folder;
};

TEST_F(RecordingTest, RecordsPicturesAndSoundAtTheSizeItStartedWith) {
  m_output.Reset(cv::Size(320, 240));
  auto recording = MakeRecording(true);
  std::string error;
  ASSERT_TRUE(recording->Record(m_folder.Path(), cv::Size(320, 240), std::time(nullptr), &error)) << error;
  EXPECT_TRUE(recording->IsRecording());
  EXPECT_TRUE(recording->HasSound());
  EXPECT_FALSE(recording->Record(m_folder.Path(), cv::Size(320, 240), std::time(nullptr), &error))
      << "Record while recording does nothing";
  // Halfway the camera changes to another size.
  Run(*recording, 2000ms, [&](int tick) {
    // Tick 100 is about 1 s into the 2 s. The size is fixed by Record, so the file must stay 320 ×
    // 240 although the image doubles.
    if (tick == 100) m_output.Reset(cv::Size(640, 480));
  });
  // Run sets only the encoder's pace, so the seconds clock is ticked here by hand, once for each
  // of the two seconds, and Stop reports the same text.
  recording->OnClockTick();
  EXPECT_EQ(recording->OnClockTick(), "00:00:02");
  const RecordingResult result = recording->Stop();
  EXPECT_FALSE(recording->IsRecording());
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.duration, "00:00:02");
  EXPECT_EQ(result.path, m_folder.File(result.name));
  // The date differs from run to run, so only the length is compared: 19 characters of time and 4
  // of extension.
  EXPECT_EQ(result.name.size(), std::string("2011-05-04 17-03-09.avi").size());
  EXPECT_TRUE(m_failures.Reasons().empty());

  ProbedRecording probed;
  ASSERT_TRUE(ProbeVideoAndSound(result.path, probed)) << result.path;
  const ProbedStream* video = probed.video;
  const ProbedStream* audio = probed.audio;
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(video->height, 240);
  EXPECT_NEAR(video->duration, 2.0, 0.3);
  EXPECT_NEAR(audio->duration, video->duration, 0.5);
  EXPECT_NEAR(DominantFrequency(result.path), 440.0, 5.0);
  EXPECT_TRUE(recording->Stop().name.empty()) << "Stop while idle does nothing";
}

TEST_F(RecordingTest, WithoutMicrophoneTheFileHasPicturesOnly) {
  m_output.Reset(cv::Size(160, 120));
  auto recording = MakeRecording(false);
  ASSERT_TRUE(recording->Record(m_folder.Path(), cv::Size(160, 120), std::time(nullptr)));
  EXPECT_FALSE(recording->HasSound());
  Run(*recording, 500ms);
  const RecordingResult result = recording->Stop();
  EXPECT_EQ(result.duration, "00:00:00") << "stopped before its first second";
  const ProbedFile file = ProbeMedia(result.path);
  ASSERT_TRUE(file.readable);
  EXPECT_EQ(file.streams.size(), 1u);
  ASSERT_NE(file.Find("video"), nullptr);
  EXPECT_GT(file.Find("video")->duration, 0.2);
}

TEST_F(RecordingTest, MissingSoundCardGivesPicturesOnlyAndSaysWhy) {
  m_output.Reset(cv::Size(160, 120));
  RecordingParts parts;
  parts.paceEvent = &m_pace;
  parts.output = &m_output;
  // With no factory and no event receiver set, the recording opens a device of its own by this
  // name, and the test reads the problem with GetSoundProblem.
  parts.soundDevice = "99";  // the system's ALSA: no card 99
  CRecording recording(parts);
  ASSERT_TRUE(recording.Record(m_folder.Path(), cv::Size(160, 120), std::time(nullptr)));
  EXPECT_FALSE(recording.HasSound());
  EXPECT_NE(recording.GetSoundProblem().find("\"plughw:99\" cannot be opened"), std::string::npos)
      << recording.GetSoundProblem();
  Run(recording, 500ms);
  const ProbedFile file = ProbeMedia(recording.Stop().path);
  ASSERT_TRUE(file.readable);
  EXPECT_EQ(file.streams.size(), 1u);
  ASSERT_NE(file.Find("video"), nullptr);
  EXPECT_GT(file.Find("video")->duration, 0.2);
}

TEST_F(RecordingTest, FolderThatCannotTakeTheFileStartsNothing) {
  m_output.Reset(cv::Size(160, 120));
  auto recording = MakeRecording(true);
  // A folder that cannot be made: its parent is a file.
  std::ofstream(m_folder.File("plain")) << "x";
  const std::string impossible = m_folder.File("plain/clips");
  std::string error;
  EXPECT_FALSE(recording->Record(impossible, cv::Size(160, 120), std::time(nullptr), &error));
  EXPECT_FALSE(recording->IsRecording());
  // A refused Record leaves no encoder thread behind, and the same recording can try again below.
  EXPECT_EQ(recording->GetEncoderThread(), nullptr);
  EXPECT_NE(error.find(impossible), std::string::npos) << error;
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  EXPECT_TRUE(recording->Stop().name.empty());

  // The next Record into a good folder works.
  ASSERT_TRUE(recording->Record(m_folder.Path(), cv::Size(160, 120), std::time(nullptr), &error)) << error;
  Run(*recording, 200ms);
  EXPECT_TRUE(std::filesystem::exists(recording->Stop().path));
}

TEST_F(RecordingTest, SecondRecordingStartsWithAnEmptyRing) {
  m_output.Reset(cv::Size(160, 120));
  auto recording = MakeRecording(true);
  // Names are made from the time to the second. Starting this one 10 s back keeps the two apart
  // even when both begin within one second.
  ASSERT_TRUE(recording->Record(m_folder.Path(), cv::Size(160, 120), std::time(nullptr) - 10));
  Run(*recording, 100ms);
  std::this_thread::sleep_for(600ms);  // no pace: the sound captured meanwhile waits
  EXPECT_GT(recording->GetRing().GetUnreadBytes(), 0u);
  const RecordingResult first = recording->Stop();
  ASSERT_TRUE(recording->Record(m_folder.Path(), cv::Size(160, 120), std::time(nullptr)));
  // Checked straight after Record: the microphone delivers quarter-second blocks, so sound here
  // now would be left from the first recording.
  EXPECT_EQ(recording->GetRing().GetUnreadBytes(), 0u);
  EXPECT_EQ(recording->GetRing().GetReadPosition(), 0u);
  const RecordingResult second = recording->Stop();
  EXPECT_NE(first.name, second.name);
}

// The product's ALSA capture on a device that is busy, overruns after its capture thread was
// held up, or vanishes: the recording goes on, its file stays whole, and the sound keeps its
// place beside the pictures (what the device lost is silence of the same length).
TEST_F(RecordingTest, MicrophoneFaultsKeepTheRecordingGoingAndTheSoundInStep) {
  struct Case {
    const char* name;
    std::function<void(CFakeAlsaCalls&)> before;  // at Record
    std::function<void(CFakeAlsaCalls&)> fault;   // 0.8 s into the recording
    bool sound;             // the file has a sound stream
    const char* problem;    // in GetSoundProblem at Stop
    double quietSeconds;    // the longest quiet stretch of the file's sound; 0: to its end
  };
  // Busy never opens, so its file has no sound stream. Overrun loses the 1.2 s for which its wait
  // was held. Unplugged is silent from 0.8 s to the end at 3.0 s, about 2.2 s.
  const Case cases[] = {
      {"busy", [](CFakeAlsaCalls& alsa) { alsa.RefuseOpen(-EBUSY); }, {}, false, "Device or resource busy", 0.0},
      {"overrun", {}, [](CFakeAlsaCalls& alsa) { alsa.StallNextWait(1200ms); }, true, "", 1.2},
      {"unplugged", {}, [](CFakeAlsaCalls& alsa) { alsa.Unplug(); }, true, "No such device", 0.0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // New for each case and declared before the recording, whose sound device calls it, so that it
    // outlives both.
    CFakeAlsaCalls alsa;
    if (test.before) test.before(alsa);
    m_output.Reset(cv::Size(160, 120));
    auto recording = MakeRecording([&alsa] { return std::make_unique<CWaveSoundDevice>(kSoundBufferDurationMs, &alsa); });
    ASSERT_TRUE(recording->Record(m_folder.Path(), cv::Size(160, 120), std::time(nullptr)));
    EXPECT_EQ(recording->HasSound(), test.sound);
    Run(*recording, 3000ms, [&](int tick) {
      // Tick 80 × 10 ms is 0.8 s, a little later when sleeps run over, which the tolerance on the
      // start of the quiet allows for.
      if (tick == 80 && test.fault) test.fault(alsa);
    });
    const RecordingResult result = recording->Stop();
    EXPECT_FALSE(result.failed);
    // A lost microphone is a sound problem and not a failed recording, so no failure may be
    // reported.
    EXPECT_TRUE(m_failures.Reasons().empty());
    const std::string problem = recording->GetSoundProblem();
    // An empty text is found in any string, so a search would pass whatever the problem; the case
    // without one is compared whole.
    if (*test.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(test.problem), std::string::npos) << problem;
    }

    const ProbedFile file = ProbeMedia(result.path);
    ASSERT_TRUE(file.readable);
    const ProbedStream* video = file.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->duration, 3.0, 0.4);
    const ProbedStream* audio = file.Find("audio");
    // Settles whether audio is null: with no sound expected the case ends just below, otherwise
    // the pointer can be followed.
    ASSERT_EQ(audio != nullptr, test.sound);
    if (!test.sound) continue;
    EXPECT_NEAR(audio->duration, video->duration, 0.35) << "the sound keeps pace with the pictures";
    const auto [quiet, quietStart] = LongestQuietStretch(result.path);
    if (test.quietSeconds > 0) {
      EXPECT_NEAR(quiet, test.quietSeconds, 0.3);
    } else {
      EXPECT_NEAR(quietStart + quiet, audio->duration, 0.1) << "silence from the fault to the end";
      // Keeps a short silence at the very end from passing for the long one.
      EXPECT_GT(quiet, 1.2);
    }
    EXPECT_NEAR(quietStart, 0.8, 0.3) << "the quiet stretch sits where the sound was lost";
  }
}

}  // namespace
