// The recording's threads meet: the sound capture thread writes the ring and raises the news
// of a failed device, the encoder thread reads the ring and the output image, the clock sets
// the pace, the frame thread writes the image, and the owner asks for the sound problem
// meanwhile. The news comes once, with the device's reason, and the file has all its time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "recording/Recording.h"
#include "recording/WaveSoundDevice.h"
#include "tests/recording/FakeAlsa.h"
#include "tests/support/TempFolder.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

class CNewsCatcher final : public IRecordingEvents {
 public:
  void OnRecordingFailed(std::string) override { ++failures; }
  void OnSoundProblem(std::string problem) override {
    std::lock_guard<std::mutex> lock(mutex);
    problems.push_back(std::move(problem));
  }
  std::atomic<int> failures{0};
  std::mutex mutex;
  std::vector<std::string> problems;
};

TEST(RecordingConcurrency, SoundNewsFromTheCaptureThreadComesOnceWhileTheOwnerAsks) {
  CTempFolder folder;
  CAutoResetEvent pace;
  CLockedImage output;
  output.Reset(cv::Size(160, 120));
  CFakeAlsaCalls alsa;
  CNewsCatcher news;
  RecordingParts parts;
  parts.paceEvent = &pace;
  parts.output = &output;
  parts.events = &news;
  parts.makeSoundDevice = [&alsa] { return std::make_unique<CWaveSoundDevice>(kSoundBufferDurationMs, &alsa); };
  CRecording recording(parts);
  ASSERT_TRUE(recording.Record(folder.Path(), cv::Size(160, 120), std::time(nullptr)));

  std::atomic<bool> running{true};
  std::thread clock([&] {
    while (running.load()) {
      pace.Set();
      std::this_thread::sleep_for(10ms);
    }
  });
  std::thread frames([&] {
    cv::Mat picture(120, 160, CV_8UC3);
    for (int k = 0; running.load(); ++k) {
      picture.setTo(cv::Scalar(k % 256, 80, 160));
      output.WriteScaled(picture);
      std::this_thread::sleep_for(50ms);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  bool unplugged = false;
  size_t asked = 0;
  while (std::chrono::steady_clock::now() - start < 2500ms) {
    if (!unplugged && std::chrono::steady_clock::now() - start > 800ms) {
      alsa.Unplug();
      unplugged = true;
    }
    asked += recording.GetSoundProblem().size();
    std::this_thread::sleep_for(1ms);
  }
  const RecordingResult result = recording.Stop();
  running.store(false);
  clock.join();
  frames.join();

  EXPECT_FALSE(result.failed);
  EXPECT_FALSE(result.lost);
  EXPECT_EQ(news.failures.load(), 0);
  EXPECT_GT(asked, 0u) << "the owner saw the problem while recording";
  ASSERT_EQ(news.problems.size(), 1u);
  EXPECT_EQ(news.problems[0], "the sound device \"default\" failed during the capture: No such device");
  EXPECT_EQ(recording.GetSoundProblem(), news.problems[0]);
  EXPECT_EQ(recording.GetRing().GetDroppedBytes(), 0u);
  ASSERT_NE(recording.GetEncoderThread(), nullptr);
  EXPECT_NEAR(static_cast<double>(recording.GetEncoderThread()->GetSoundBytes()) / 192000.0, 2.5, 0.6);
  EXPECT_NEAR(static_cast<double>(recording.GetEncoderThread()->GetPictureCount() +
                                  recording.GetEncoderThread()->GetRepeatedPictures()) / 20.0,
              2.5, 0.3);
}

}  // namespace
