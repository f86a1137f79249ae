// CWaveSoundDevice without a sound server: device names, buffer sizes, the PCM block and the
// refusals. The capture itself is tested against a real sound server in the end-to-end test.
#include <gtest/gtest.h>

#include "recording/WaveSoundDevice.h"

using namespace vidorra;

namespace {

TEST(WaveSoundDevice, DeviceStringsNameAlsaDevices) {
  const struct {
    const char* device;
    const char* name;
  } cases[] = {{"-1", "default"}, {"0", "plughw:0"}, {"3", "plughw:3"}, {"-2", ""}, {"1x", ""}, {"", ""},
               {"default", "default"}, {"pulse", "pulse"}, {"plughw:CARD=Mic,DEV=0", "plughw:CARD=Mic,DEV=0"},
               {"card two", ""}, {"x;y", ""}, {":0", ""}};
  // A number from 0 up picks a card through plughw and "-1" the default device. Names pass through
  // unchanged, but a blank, a semicolon or a leading colon gives the empty string, as do "-2" and
  // "1x".
  for (const auto& c : cases) EXPECT_EQ(CWaveSoundDevice::AlsaDeviceName(c.device), c.name) << c.device;
  EXPECT_EQ(CWaveSoundDevice::AlsaDeviceName(nullptr), "");
}

TEST(WaveSoundDevice, ClosedDeviceRefusesAndNullOnlyCloses) {
  CWaveSoundDevice device(500);
  // One second is 48,000 frames * 2 channels * 2 bytes = 192,000 bytes, and a quarter of that is
  // 48,000.
  EXPECT_EQ(device.GetBufferLength(), 48000u) << "a quarter second of 48 kHz 16-bit stereo";
  EXPECT_TRUE(device.OpenInput(nullptr));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_FALSE(device.StartInput());
  EXPECT_FALSE(device.PauseInput());
  CPcmBuffer block;
  EXPECT_FALSE(device.ReadInput(&block));
  EXPECT_FALSE(device.OpenInput("99")) << "no card 99";
  // A result of 0 from rfind with position 0 means the text starts with this prefix; the system's
  // reason after it is left open.
  EXPECT_EQ(device.GetProblem().rfind("the sound device \"plughw:99\" cannot be opened: ", 0), 0u)
      << device.GetProblem();
  EXPECT_FALSE(device.OpenInput("not a number"));
  EXPECT_FALSE(device.IsOpen());

  // Channels, rate and bits equal the device's own format, so only the first field differs.
  SoundFormat compressed{1, 2, 48000, 16};
  EXPECT_FALSE(device.SetInputFormat(&compressed, "-1"));
  // The format is passed by pointer and overwritten on refusal: 1 channel at 44,100 goes in, 2
  // channels at 48,000 come out.
  SoundFormat missing{0, 1, 44100, 16};
  EXPECT_FALSE(device.SetInputFormat(&missing, "99"));
  EXPECT_EQ(missing.nChannels, 2) << "a refused format is answered with the device's own";
  EXPECT_EQ(missing.nSampleRate, 48000);

  // With a length of zero even the null open fails, although it succeeds on the closed device
  // above.
  CWaveSoundDevice none(0);
  EXPECT_FALSE(none.OpenInput(nullptr)) << "no buffer length";
}

TEST(PcmBuffer, SizesFollowBitsAndCount) {
  CPcmBuffer block;
  EXPECT_EQ(block.GetByteSize(), 0u);
  block.SetBitsPerSample(16);
  block.SetSampleCount(48000);
  block.SetSampleRate(48000);
  // 48,000 samples of 16 / 8 = 2 bytes each; the sample rate has no part in the size.
  EXPECT_EQ(block.GetByteSize(), 96000u);
  // Index 95,999 is the last byte of the block. After the count drops to 2 the block has 4 bytes,
  // so index 3 is the last one.
  block.GetData()[95999] = 7;
  block.SetSampleCount(2);
  EXPECT_EQ(block.GetByteSize(), 4u);
  EXPECT_EQ(block.GetData()[3], 0) << "a new count gives a new zeroed block";
}

}  // namespace
