// A camera too large for this machine to encode 20 pictures a second (3840 × 2160 of changing
// noise): the file still lasts as long as the time recorded (missed periods repeat the picture
// before them), keeps all of its sound, and the owner is told once.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "recording/Recording.h"
#include "tests/recording/FakeSoundDevice.h"
#include "tests/recording/MediaProbe.h"
#include "tests/support/TempFolder.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

class CRepeatCounter final : public IRecordingEvents {
 public:
  void OnRecordingFailed(std::string) override { ++failures; }
  void OnPicturesRepeated() override { ++repeats; }
  std::atomic<int> failures{0};
  std::atomic<int> repeats{0};
};

TEST(SlowEncoder, FileKeepsTheTimeRecordedAndAllItsSound) {
  ASSERT_TRUE(HaveMediaTools());
  CTempFolder folder;
  CAutoResetEvent pace;
  CLockedImage output;
  const cv::Size size(3840, 2160);
  // Two pictures of smooth blotches in turn, as a camera's scene: much for the encoder to do.
  cv::Mat noise[2];
  for (cv::Mat& picture : noise) {
    cv::Mat small(size.height / 16, size.width / 16, CV_8UC3);
    cv::randu(small, 0, 256);
    cv::resize(small, picture, size, 0, 0, cv::INTER_CUBIC);
  }
  output.WriteScaled(noise[0]);
  CRepeatCounter events;
  RecordingParts parts;
  parts.paceEvent = &pace;
  parts.output = &output;
  parts.events = &events;
  parts.makeSoundDevice = [] { return std::make_unique<CFakeSoundDevice>(true); };
  CRecording recording(parts);
  std::string error;
  ASSERT_TRUE(recording.Record(folder.Path(), size, std::time(nullptr), &error)) << error;

  // The owner's clock: the pace every 10 ms and a new camera picture every 50 ms, for 4 s.
  const auto start = std::chrono::steady_clock::now();
  for (int tick = 0; std::chrono::steady_clock::now() - start < 4s; ++tick) {
    pace.Set();
    if (tick % 5 == 0) output.WriteScaled(noise[(tick / 5) % 2]);
    std::this_thread::sleep_until(start + (tick + 1) * 10ms);
  }
  const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t pictures = recording.GetEncoderThread()->GetPictureCount();
  const int64_t repeated = recording.GetEncoderThread()->GetRepeatedPictures();
  const RecordingResult result = recording.Stop();
  ASSERT_FALSE(result.failed);
  EXPECT_EQ(events.failures.load(), 0);

  ProbedRecording probed;
  ASSERT_TRUE(ProbeVideoAndSound(result.path, probed)) << result.path;
  const ProbedStream* video = probed.video;
  const ProbedStream* audio = probed.audio;
  EXPECT_EQ(video->width, 3840);
  EXPECT_NEAR(video->duration, recorded, 0.5) << "the pictures last as long as the time recorded";
  EXPECT_NEAR(audio->duration, recorded, 0.6) << "no sound was dropped";
  EXPECT_EQ(recording.GetRing().GetDroppedBytes(), 0u);
  const auto [quiet, quietStart] = LongestQuietStretch(result.path);
  EXPECT_LT(quiet, 0.05) << "a gap in the sound at " << quietStart << " s";

  // A machine that could not encode every picture (the 2-core test machines manage about five
  // a second) repeated the rest, and the owner heard so once.
  if (pictures >= 70) GTEST_SKIP() << "this machine encodes 3840 x 2160 at 20 pictures a second: nothing was repeated";
  EXPECT_GT(repeated, 0);
  EXPECT_EQ(events.repeats.load(), 1);
}

}  // namespace
