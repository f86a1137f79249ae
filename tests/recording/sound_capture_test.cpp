// CWaveSoundDevice against a real sound server started by the test: ALSA's default device
// delivers the server's 440 Hz tone in 48,000-byte buffers, announced on the capture thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "recording/WaveSoundDevice.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempFolder.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

// The device calls OnSoundInputFull on its capture thread while the test body reads the count, so
// the counter is atomic.
class CCountingNotify final : public ISoundInputNotify {
 public:
  void OnSoundInputFull() override { ++m_nCalls; }
  int Calls() const { return m_nCalls.load(); }

 private:
  std::atomic<int> m_nCalls{0};
};

// Rising crossings through a band of ±1000 per second of left-channel samples.
double ToneFrequency(const std::vector<uint8_t>& pcm) {
  // The bytes are taken as interleaved 16-bit stereo: a frame is 4 bytes, or two samples, and the
  // left one sits at index 2 * i.
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  const size_t frames = pcm.size() / 4;
  size_t rises = 0, first = 0, last = 0;
  bool low = false;
  for (size_t i = 0; i < frames; ++i) {
    const int16_t left = samples[2 * i];
    // A rise counts only after the signal has been below -1000, so small wobbles around zero
    // cannot count one period twice.
    if (left < -1000) low = true;
    if (low && left > 1000) {
      low = false;
      if (rises++ == 0) first = i;
      last = i;
    }
  }
  // The first and last rise enclose rises - 1 whole periods: 441 rises spread over 48,000 frames
  // give 440 * 48000 / 48000 = 440 Hz. With fewer than two rises there is no period to measure,
  // and last - first would be zero.
  return rises < 2 ? 0.0 : static_cast<double>(rises - 1) * 48000.0 / static_cast<double>(last - first);
}

TEST(SoundCapture, DefaultDeviceDeliversTheServersToneInQuarterSecondBuffers) {
  CTempFolder home;
  CSoundServer server(home.Path());
  ASSERT_TRUE(server.IsRunning()) << "pulseaudio (scripts/setup-deps.sh) is needed";

  CCountingNotify notify;
  CWaveSoundDevice device(500);
  device.SetInputNotify(&notify);
  ASSERT_TRUE(device.OpenInput("-1"));
  ASSERT_TRUE(device.StartInput());
  EXPECT_TRUE(device.StartInput()) << "a second start keeps the running capture";

  std::vector<uint8_t> sound;
  std::vector<size_t> reads;
  CPcmBuffer block;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // 192,000 bytes are one second: 48,000 frames of 4 bytes, or four buffers. The deadline makes a
  // device that delivers nothing fail the size check below instead of hanging the test.
  while (sound.size() < 192000 && std::chrono::steady_clock::now() < deadline) {
    if (device.ReadInput(&block)) {
      reads.push_back(block.GetByteSize());
      EXPECT_EQ(block.GetSampleRate(), 48000);
      EXPECT_EQ(block.GetBitsPerSample(), 16);
      // The same block is handed to every read, so its bytes are copied out before the next one.
      sound.insert(sound.end(), block.GetData(), block.GetData() + block.GetByteSize());
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_GE(sound.size(), 192000u) << "one second of sound";
  for (size_t bytes : reads) EXPECT_EQ(bytes % 48000, 0u) << "whole buffers only";
  EXPECT_GE(notify.Calls(), 4);
  EXPECT_NEAR(ToneFrequency(sound), 440.0, 5.0);
  EXPECT_FALSE(device.ReadInput(&block)) << "nothing new right after a read";

  EXPECT_TRUE(device.PauseInput());
  SoundFormat other{0, 1, 44100, 16};
  // A pause does not close the device, so a new format is still refused here; only the null open
  // below closes it.
  EXPECT_FALSE(device.SetInputFormat(&other, "-1")) << "refused while the device is open";
  EXPECT_TRUE(device.OpenInput(nullptr));
  EXPECT_FALSE(device.IsOpen());
}

TEST(SoundCapture, BuffersThatAreNotReadLoseOnlyTheirGap) {
  CTempFolder home;
  CSoundServer server(home.Path());
  ASSERT_TRUE(server.IsRunning());
  CWaveSoundDevice device(500);
  ASSERT_TRUE(device.OpenInput("-1"));
  ASSERT_TRUE(device.StartInput());
  // Nobody reads for 1.6 s: four buffers fill, then what arrives is dropped.
  std::this_thread::sleep_for(1600ms);
  CPcmBuffer block;
  ASSERT_TRUE(device.ReadInput(&block));
  // In 1.6 s about six buffers of 48,000 bytes arrive. Four of them are kept and come back
  // together in one read of 192,000 bytes; the rest shows up in the dropped count.
  EXPECT_EQ(block.GetByteSize(), 4u * 48000) << "at most four buffers wait";
  EXPECT_GT(device.GetDroppedBytes(), 0u);
  // Capture goes on afterwards.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  bool more = false;
  // The read above emptied the waiting buffers, so any further sound must have been captured after
  // the drop.
  while (!more && std::chrono::steady_clock::now() < deadline) {
    more = device.ReadInput(&block);
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(more);
}

}  // namespace
