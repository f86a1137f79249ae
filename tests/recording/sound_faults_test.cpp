// CWaveSoundDevice on a capture device that fails (tests/recording/FakeAlsa.h): busy at open,
// an overrun after the capture thread was held up, and a device that vanishes mid-capture. The
// sound delivered must keep pace with the clock: what the device lost comes back as silence.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "recording/WaveSoundDevice.h"
#include "tests/recording/FakeAlsa.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

constexpr double kFrameRate = 48000.0;

// The owner's side of a capture: reads every 20 ms for duration, calling fault once at faultAt.
struct Captured {
  std::vector<int16_t> left;  // left channel of everything delivered
  double seconds = 0.0;       // from StartInput to the last read
};

Captured Capture(CWaveSoundDevice& device, std::chrono::milliseconds duration, std::chrono::milliseconds faultAt,
                 const std::function<void()>& fault) {
  Captured captured;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(device.StartInput());
  bool faulted = false;
  CPcmBuffer block;
  for (auto now = start; now - start < duration; now = std::chrono::steady_clock::now()) {
    if (!faulted && now - start >= faultAt) {
      fault();
      faulted = true;
    }
    if (device.ReadInput(&block)) {
      const auto* samples = reinterpret_cast<const int16_t*>(block.GetData());
      for (size_t i = 0; i + 1 < block.GetByteSize() / 2; i += 2) captured.left.push_back(samples[i]);
    }
    std::this_thread::sleep_for(20ms);
  }
  captured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return captured;
}

// The longest run of exact zeros, in seconds, and where it starts.
std::pair<double, double> LongestSilence(const std::vector<int16_t>& left) {
  size_t best = 0, bestStart = 0, run = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    run = left[i] == 0 ? run + 1 : 0;
    if (run > best) {
      best = run;
      bestStart = i + 1 - run;
    }
  }
  return {static_cast<double>(best) / kFrameRate, static_cast<double>(bestStart) / kFrameRate};
}

TEST(SoundFaults, BusyDeviceIsRefusedWithTheReason) {
  CFakeAlsaCalls alsa;
  alsa.RefuseOpen(-EBUSY);
  CWaveSoundDevice device(500, &alsa);
  EXPECT_FALSE(device.OpenInput("-1"));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_FALSE(device.StartInput());
  EXPECT_EQ(device.GetProblem(), "the sound device \"default\" cannot be opened: Device or resource busy");
  EXPECT_FALSE(device.OpenInput("card two"));
  EXPECT_NE(device.GetProblem().find("names no sound device"), std::string::npos) << device.GetProblem();
  // Free again: the next open works and forgets the problem.
  alsa.RefuseOpen(0);
  EXPECT_TRUE(device.OpenInput("-1"));
  EXPECT_EQ(device.GetProblem(), "");
}

TEST(SoundFaults, OverrunGapBecomesSilenceOfItsLengthAndCaptureGoesOn) {
  CFakeAlsaCalls alsa;
  CWaveSoundDevice device(500, &alsa);
  ASSERT_TRUE(device.OpenInput("-1"));
  // The capture thread is held up for 1.5 s: the device's half-second buffer runs over.
  const Captured captured = Capture(device, 3500ms, 700ms, [&] { alsa.StallNextWait(1500ms); });
  ASSERT_TRUE(device.PauseInput());
  EXPECT_EQ(alsa.Overruns(), 1);
  EXPECT_EQ(device.GetOverrunCount(), 1u);
  EXPECT_FALSE(device.IsLost());
  EXPECT_EQ(device.GetProblem(), "");

  const auto [silence, silenceStart] = LongestSilence(captured.left);
  EXPECT_NEAR(silence, 1.5, 0.15) << "the stall's length, from the last sound read to the restart";
  EXPECT_NEAR(static_cast<double>(device.GetSilenceFrames()) / kFrameRate, silence, 0.01);
  EXPECT_NEAR(silenceStart, 0.7, 0.15) << "the silence sits where the sound was lost";
  // Sound and clock agree: all but what still waits in the buffers (at most a second) came.
  const double delivered = static_cast<double>(captured.left.size()) / kFrameRate;
  EXPECT_LE(delivered, captured.seconds + 0.05);
  EXPECT_GE(delivered, captured.seconds - 1.0);
  // The tone goes on after the gap.
  const size_t after = static_cast<size_t>((silenceStart + silence + 0.1) * kFrameRate);
  ASSERT_LT(after + 4800, captured.left.size());
  int16_t loudest = 0;
  for (size_t i = after; i < after + 4800; ++i) loudest = std::max<int16_t>(loudest, captured.left[i]);
  EXPECT_GT(loudest, 10000);
}

TEST(SoundFaults, VanishedDeviceIsLeftAloneAndTheSoundGoesOnAsSilence) {
  CFakeAlsaCalls alsa;
  CWaveSoundDevice device(500, &alsa);
  ASSERT_TRUE(device.OpenInput("-1"));
  const Captured captured = Capture(device, 2500ms, 800ms, [&] { alsa.Unplug(); });
  EXPECT_TRUE(device.IsLost());
  EXPECT_EQ(device.GetProblem(),
            "the sound device \"default\" failed during the capture: No such device");
  EXPECT_LE(alsa.CallsAfterUnplug(), 1) << "the call that failed, and no more";

  const auto [silence, silenceStart] = LongestSilence(captured.left);
  EXPECT_NEAR(silenceStart, 0.8, 0.15);
  const double delivered = static_cast<double>(captured.left.size()) / kFrameRate;
  EXPECT_GE(delivered, captured.seconds - 1.0) << "silence keeps pace with the clock";
  EXPECT_LE(delivered, captured.seconds + 0.05);
  EXPECT_NEAR(silenceStart + silence, delivered, 0.01) << "silence to the end";

  // Pause, Resume and Close do not touch the lost device, and finish.
  EXPECT_TRUE(device.PauseInput());
  EXPECT_FALSE(device.ResumeInput());
  EXPECT_TRUE(device.OpenInput(nullptr));
  EXPECT_LE(alsa.CallsAfterUnplug(), 1);
  EXPECT_EQ(alsa.Closes(), 1);
}

}  // namespace
