// The FFmpeg encoder behind IMediaEncoder: what the file holds (read back with ffprobe), and
// how it refuses what it cannot write.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "frame/ColourConversion.h"
#include "recording/MediaEncoder.h"
#include "tests/recording/MediaProbe.h"
#include "tests/recording/ToneSound.h"
#include "tests/support/TempFolder.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

// Hands frames pictures (a moving grey ramp) and their sound to a new encoder, the way the
// encoder thread does, and closes the file.
void EncodeClip(const std::string& path, const EncoderParams& params, int frames) {
  std::unique_ptr<IMediaEncoder> encoder;
  CreateTarvexDLLInstance(&encoder);
  // A failed ASSERT in this helper returns from the helper only, so the calling test still goes on
  // to probe the file.
  ASSERT_TRUE(encoder);
  // Open comes before Start, which refuses when no file was opened. Both report success as
  // nonzero.
  ASSERT_NE(encoder->Open(&params, path.c_str()), 0) << encoder->GetLastError();
  ASSERT_NE(encoder->Start(&params), 0) << encoder->GetLastError();
  std::vector<uint8_t> picture(static_cast<size_t>(PictureBytes(params)));
  // The packet calls are not told how big these buffers are, so each must hold the largest packet
  // of its kind.
  std::vector<uint8_t> video(kMaxVideoPacketBytes), audio(kMaxAudioPacketBytes);
  CToneSound tone;
  for (int k = 0; k < frames; ++k) {
    if (params.nChannels > 0) {
      // A sample frame is 4 bytes (two 16-bit channels), so the slice's byte count is divided by 4
      // to get frames.
      const std::vector<uint8_t> slice = tone.Next(static_cast<size_t>(AudioSliceBytes(params) / 4));
      ASSERT_NE(encoder->PutAudio(slice.data(), static_cast<int>(slice.size())), 0);
      int length = 0;
      // One slice may complete no packet or several, so packets are taken until the call returns 0
      // or gives an empty one.
      while (encoder->GetAudioPacket(audio.data(), &length) != 0 && length > 0)
        ASSERT_NE(encoder->WriteAudioPacket(audio.data(), length), 0) << encoder->GetLastError();
    }
    // Bytes run from 16 to 215 and shift by 3 per picture: byte 0 is 16 in the first picture and
    // 19 in the second.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(16 + (i + static_cast<size_t>(k) * 3) % 200);
    // The return value counts the packets now ready, and each is fetched and written before the
    // next picture goes in.
    for (int ready = encoder->PutVideoFrame(picture.data(), static_cast<int>(picture.size())); ready > 0; --ready) {
      int length = 0;
      ASSERT_NE(encoder->GetVideoPacket(video.data(), &length), 0);
      ASSERT_NE(encoder->WriteVideoPacket(video.data(), length), 0) << encoder->GetLastError();
    }
  }
  EXPECT_NE(encoder->Close(), 0) << encoder->GetLastError();
}

class EncoderTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so missing tools fail the test instead
  // of skipping it.
  void SetUp() override {
    ASSERT_TRUE(HaveMediaTools()) << "ffprobe and ffmpeg (Debian's ffmpeg, scripts/setup-deps.sh) are needed";
  }
  CTempFolder m_folder;
};

TEST_F(EncoderTest, AviWithMpeg4PicturesAndMp3SoundThatLineUp) {
  const std::string path = m_folder.File("clip.avi");
  // 60 pictures at 20 per second make the 3.0 seconds expected below.
  EncodeClip(path, MakeEncoderParams(160, 120), 60);
  ExpectRecordingFile(path, 160, 120, 3.0, 0.1);
}

TEST_F(EncoderTest, NoChannelsMeansNoSoundStream) {
  const std::string path = m_folder.File("quiet.avi");
  EncoderParams params = MakeEncoderParams(64, 48);
  // With 0 channels EncodeClip puts in no sound at all.
  params.nChannels = 0;
  EncodeClip(path, params, 10);
  const ProbedFile file = ProbeMedia(path);
  ASSERT_TRUE(file.readable);
  EXPECT_EQ(file.streams.size(), 1u);
  ASSERT_NE(file.Find("video"), nullptr);
  // The tenth picture starts at 0.45 s and lasts 0.05 s. The tolerance allows one picture more or
  // less, not two.
  EXPECT_NEAR(file.Find("video")->duration, 0.5, 0.06);
}

TEST_F(EncoderTest, RefusesWhatItCannotWrite) {
  std::unique_ptr<IMediaEncoder> encoder;
  CreateTarvexDLLInstance(&encoder);
  ASSERT_TRUE(encoder);
  const EncoderParams params = MakeEncoderParams(64, 48);
  const std::string missing = m_folder.File("missing/clip.avi");
  EXPECT_EQ(encoder->Open(&params, missing.c_str()), 0);
  EXPECT_NE(encoder->GetLastError().find("No such file or directory"), std::string::npos) << encoder->GetLastError();
  EXPECT_EQ(encoder->Start(&params), 0);
  EXPECT_FALSE(std::filesystem::exists(missing));

  // Only the width is odd, so the height cannot be the cause of the refusal.
  const EncoderParams odd = MakeEncoderParams(65, 48);
  EXPECT_EQ(encoder->Open(&odd, m_folder.File("odd.avi").c_str()), 0);
  EXPECT_NE(encoder->GetLastError().find("even"), std::string::npos) << encoder->GetLastError();
  EXPECT_EQ(encoder->Open(nullptr, m_folder.File("none.avi").c_str()), 0);
  // -1 differs from 0, which would mean that no packet is ready yet.
  EXPECT_EQ(encoder->PutVideoFrame(nullptr, 0), -1) << "nothing started";
}

}  // namespace
