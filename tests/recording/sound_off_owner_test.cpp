// The sound of a recording travels from the capture thread straight into the ring: an owner
// thread (the window's) that is blocked for 3 s in the middle of a recording loses none of it,
// and the pictures, paced by a clock of their own, keep their count. Two real-time sources: a
// real sound server (which would queue the sound for a while itself), and a sound card's
// half-second buffer (tests/recording/FakeAlsa.h), which overruns as soon as nobody reads.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "recording/Recording.h"
#include "recording/WaveSoundDevice.h"
#include "tests/recording/FakeAlsa.h"
#include "tests/recording/MediaProbe.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempFolder.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

// Records 5 s from the sound device makeSoundDevice gives (null: the system's default) with
// the owner thread blocked from the first second to the fourth, and checks the file.
void RecordWithTheOwnerBlocked(const SoundDeviceFactory& makeSoundDevice) {
  CTempFolder folder;
  CAutoResetEvent pace;
  CLockedImage output;
  output.WriteScaled(cv::Mat(240, 320, CV_8UC3, cv::Scalar(40, 90, 160)));

  // The clock: the encoder's pace every 10 ms on a thread of its own.
  std::atomic<bool> ticking{true};
  std::thread clock([&] {
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 1; ticking.load(); ++tick) {
      pace.Set();
      std::this_thread::sleep_until(start + tick * 10ms);
    }
  });

  RecordingParts parts;
  parts.paceEvent = &pace;
  parts.output = &output;
  parts.makeSoundDevice = makeSoundDevice;
  CRecording recording(parts);
  std::string error;
  ASSERT_TRUE(recording.Record(folder.Path(), cv::Size(320, 240), std::time(nullptr), &error)) << error;
  ASSERT_TRUE(recording.HasSound()) << recording.GetSoundProblem();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1s);
  std::this_thread::sleep_for(3s);  // the owner is blocked: no call reaches the recording
  std::this_thread::sleep_for(1s);
  const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const RecordingResult result = recording.Stop();
  ticking.store(false);
  clock.join();
  ASSERT_FALSE(result.failed);
  EXPECT_EQ(recording.GetSoundProblem(), "");
  EXPECT_EQ(recording.GetRing().GetDroppedBytes(), 0u);

  ProbedRecording probed;
  ASSERT_TRUE(ProbeVideoAndSound(result.path, probed)) << result.path;
  EXPECT_NEAR(probed.video->duration, recorded, 0.15);
  EXPECT_NEAR(probed.audio->duration, recorded, 0.6);
  const auto [quiet, quietStart] = LongestQuietStretch(result.path);
  EXPECT_LT(quiet, 0.05) << "a gap in the sound of " << quiet << " s at " << quietStart << " s";
  EXPECT_NEAR(DominantFrequency(result.path), 440.0, 5.0);
  const std::string packets = RunAndRead("ffprobe -v error -select_streams v -count_packets -show_entries "
                                         "stream=nb_read_packets -of csv=p=0 " + ShellQuote(result.path));
  // Twenty pictures for each second recorded, within the same 0.15 s of slack in starting and
  // stopping that the check of the duration allows (a loaded machine used 0.13 s of it).
  EXPECT_NEAR(std::atof(packets.c_str()), 20.0 * recorded, 20.0 * 0.15) << "20 pictures a second";
}

TEST(SoundOffTheOwnerThread, OwnerBlockedThreeSecondsLosesNoSoundOfASoundServer) {
  ASSERT_TRUE(HaveMediaTools());
  CTempFolder home;
  CSoundServer server(home.Path());
  ASSERT_TRUE(server.IsRunning()) << "pulseaudio (scripts/setup-deps.sh) is needed";
  RecordWithTheOwnerBlocked({});  // the system's ALSA default device: the test's sound server
}

TEST(SoundOffTheOwnerThread, OwnerBlockedThreeSecondsLosesNoSoundOfASoundCard) {
  ASSERT_TRUE(HaveMediaTools());
  CFakeAlsaCalls card;
  RecordWithTheOwnerBlocked([&card] { return std::make_unique<CWaveSoundDevice>(kSoundBufferDurationMs, &card); });
  EXPECT_EQ(card.Overruns(), 0) << "the card's buffer ran over";
}

}  // namespace
