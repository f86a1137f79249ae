// CFrameThread under its real neighbours: a ticker wakes the frame thread as fast as it can,
// the window thread swaps cameras of different sizes (resetting the output image to each
// camera's size, as the window does) and edits the effect list, a reader copies the output
// image as the encoder and the snapshot do, and the thread is stopped while all of that runs.
// Run under ThreadSanitizer too: the camera slot, the output image's lock and the manager's
// lock must order every access.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "capture/WebcamCapture.h"
#include "effects/manager/EffectManager.h"
#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "pipeline/CameraSlot.h"
#include "pipeline/FrameThread.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace vidorra {
namespace {

// Adds 10 to every pixel: a picture drawn over exactly once stays one flat colour.
class CBrightenEffect final : public CEffect {
 public:
  bool Apply(cv::Mat& frame, bool) override {
    frame += cv::Scalar::all(10);
    return true;
  }
  bool GetRect(EffectRect& rect) const override {
    rect = EffectRect{0, 0, 40, 40};
    return true;
  }
};

// True when every pixel of image equals its first pixel.
bool IsFlat(const cv::Mat& image) {
  const cv::Vec3b first = image.at<cv::Vec3b>(0, 0);
  cv::Mat difference;
  cv::absdiff(image, cv::Scalar(first[0], first[1], first[2]), difference);
  return cv::countNonZero(difference.reshape(1)) == 0;
}

TEST(FrameThreadConcurrencyTest, PassesRunAgainstCameraSwapsOutputReadsEditsAndShutdown) {
  cv::setNumThreads(0);  // OpenCV's worker pool would only add noise to a race report
  test::CTempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::string red = folder.File("red.png");
  const std::string blue = folder.File("blue.png");
  ASSERT_TRUE(cv::imwrite(red, cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 0, 200))));
  ASSERT_TRUE(cv::imwrite(blue, cv::Mat(240, 320, CV_8UC3, cv::Scalar(200, 0, 0))));
  test::CScopedEnvironment environment;
  environment.Set("VIDORRA_CAMERAS", "Red=" + red + ";Blue=" + blue);
  const int count = CountWebcams();
  ASSERT_GE(count, 2);
  const int cameras[2] = {count - 2, count - 1};

  CAutoResetEvent frameEvent;
  CCameraSlot slot;
  CLockedImage output;
  CEffectManager manager(kWorkingWidth, kWorkingHeight, "");
  output.Reset(cv::Size(320, 240));
  FrameThreadParts parts;
  parts.frameEvent = &frameEvent;
  parts.camera = &slot;
  parts.manager = &manager;
  parts.output = &output;
  CFrameThread thread(parts);
  thread.Start();

  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    while (!stop) {
      frameEvent.Set();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::atomic<int> reads{0};
  std::atomic<int> mixedReads{0};
  std::thread reader([&] {
    cv::Mat copy;
    while (!stop) {
      if (output.CopyTo(copy)) {
        ++reads;
        if (!IsFlat(copy)) ++mixedReads;
      }
    }
  });

  // Window thread: swap cameras and edit the list while passes run.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int round = 0; std::chrono::steady_clock::now() < end || round < 6; ++round) {
    std::unique_ptr<CWebcamCapture> previous = slot.Take();
    if (previous) previous->Close();
    auto camera = std::make_unique<CWebcamCapture>();
    ASSERT_TRUE(camera->Open(cameras[round % 2]));
    output.Reset(round % 2 == 0 ? cv::Size(640, 480) : cv::Size(320, 240));
    slot.Put(std::move(camera));
    std::unique_ptr<CEffect> effect = std::make_unique<CBrightenEffect>();
    ASSERT_TRUE(effect->Create(40, 40, kEffectTypeAnimation));
    manager.InsertEffect(effect, -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (round % 3 == 2) manager.RemoveAllEffects();
  }
  const uint64_t passesBeforeStop = thread.GetPassCount();
  thread.RequestStop();
  EXPECT_TRUE(thread.WaitDone(std::chrono::seconds(10)));
  stop = true;
  ticker.join();
  reader.join();

  EXPECT_GT(passesBeforeStop, 10u);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(mixedReads.load(), 0) << "an output copy held parts of two pictures";
  // After the last swap the output holds the last camera's picture at its size.
  cv::Mat last;
  ASSERT_TRUE(output.CopyTo(last));
  EXPECT_TRUE(last.size() == cv::Size(640, 480) || last.size() == cv::Size(320, 240));
  EXPECT_TRUE(IsFlat(last));
}

}  // namespace
}  // namespace vidorra
