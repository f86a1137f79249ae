// The live frame thread and the offline renderer draw the same: the same camera frames, the
// same effects at the same clock times, give byte-equal output images through the frame
// thread's path (camera slot, pass, locked output image) and through the renderer's
// (CFramePass::Run).

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <memory>
#include <vector>

#include "capture/CaptureSource.h"
#include "capture/WebcamCapture.h"
#include "effects/EffectClock.h"
#include "effects/manager/EffectManager.h"
#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "pipeline/CameraSlot.h"
#include "pipeline/FramePass.h"
#include "pipeline/FrameThread.h"
#include "tests/effects/EffectTestSupport.h"

namespace vidorra::test {
namespace {

// Hands out the given frames one per read, in order (the last one again at the end).
class CFrameListSource final : public ICaptureSource {
 public:
  explicit CFrameListSource(std::vector<cv::Mat> frames) : m_frames(std::move(frames)) {}
  bool Open() override { return true; }
  void Close() override {}
  cv::Size GetFrameSize() const override { return m_frames.front().size(); }
  bool ReadFrame(cv::Mat& frame, std::chrono::milliseconds) override {
    m_frames[std::min(m_next++, m_frames.size() - 1)].copyTo(frame);
    return true;
  }

 private:
  std::vector<cv::Mat> m_frames;
  size_t m_next = 0;
};

std::vector<cv::Mat> CameraFrames(int count) {
  std::vector<cv::Mat> frames;
  for (int i = 0; i < count; ++i) {
    cv::Mat frame(480, 640, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(frame, frame, cv::Size(9, 9), 0);  // some structure for the scaling
    cv::circle(frame, cv::Point(100 + 60 * i, 240), 50, cv::Scalar(0, 255 - 20 * i, 40 * i), -1);
    frames.push_back(frame);
  }
  return frames;
}

// A manager with an overlay that moves every 100 ms, a half-transparent one and a filter.
std::unique_ptr<CEffectManager> Manager(const CTempFolder& folder, const IMillisecondClock& clock) {
  EffectContext context;
  context.clock = &clock;
  auto manager = std::make_unique<CEffectManager>(kWorkingWidth, kWorkingHeight, "", context);
  manager->SetPaintMode(false);
  EffectDescriptor moving = Overlay(0);
  moving.nFrameCount = 2;
  moving.aFrameDurations = {100, 100};
  const std::string movingPath = folder.File("moving.eft");
  cv::Mat strip(60, 40, CV_8UC4, cv::Scalar(0, 0, 255, 255));
  strip(cv::Rect(0, 30, 40, 30)).setTo(cv::Scalar(255, 0, 0, 128));
  EffectDescriptor negative;
  negative.nPackageType = 5;
  negative.nFilter = 10;
  const std::string negativePath = folder.File("negative.eft");
  if (!WritePackage(movingPath, moving, PngOf(strip)) || !WritePackage(negativePath, negative)) return nullptr;
  if (!manager->LoadEffect(movingPath) || !manager->LoadEffect(negativePath)) return nullptr;
  return manager;
}

TEST(LiveAndOfflinePass, TheSameFramesGiveByteEqualOutputs) {
  CTempFolder folder;
  const std::vector<cv::Mat> frames = CameraFrames(6);

  // The renderer's road.
  CManualClock offlineClock(0);
  std::unique_ptr<CEffectManager> offline = Manager(folder, offlineClock);
  ASSERT_NE(offline, nullptr);
  CFramePass pass(offline->GetWorkingSize());
  std::vector<cv::Mat> expected;
  for (size_t i = 0; i < frames.size(); ++i) {
    offlineClock.SetMs(static_cast<uint32_t>(i * 50));
    cv::Mat output;
    pass.Run(frames[i], offline.get(), output);
    expected.push_back(output.clone());
  }

  // The live road: a camera in the slot, the frame thread woken once per frame.
  CManualClock liveClock(0);
  std::unique_ptr<CEffectManager> live = Manager(folder, liveClock);
  ASSERT_NE(live, nullptr);
  auto camera = std::make_unique<CWebcamCapture>();
  ASSERT_TRUE(camera->Open(std::make_unique<CFrameListSource>(frames)));
  CCameraSlot slot;
  slot.Put(std::move(camera));
  CAutoResetEvent frameEvent;
  CLockedImage output;
  CFrameThread thread(FrameThreadParts{&frameEvent, &slot, live.get(), nullptr, &output});
  thread.Start();
  for (size_t i = 0; i < frames.size(); ++i) {
    liveClock.SetMs(static_cast<uint32_t>(i * 50));
    frameEvent.Set();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (thread.GetPassCount() < i + 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(thread.GetPassCount(), i + 1);
    cv::Mat picture;
    ASSERT_TRUE(output.CopyTo(picture));
    ASSERT_EQ(picture.size(), expected[i].size());
    EXPECT_EQ(cv::norm(picture, expected[i], cv::NORM_INF), 0.0) << "frame " << i;
  }
  // The effects did draw: the output is not the camera's frame.
  EXPECT_GT(cv::norm(expected[0], frames[0], cv::NORM_L1), 0.0);
  EXPECT_GT(cv::norm(expected[1], expected[3], cv::NORM_L1), 0.0);
  thread.RequestStop();
  EXPECT_TRUE(thread.WaitDone(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace vidorra::test
