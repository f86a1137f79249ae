// CFrameThread: what one pass puts into the preview and the output image, with and without a
// camera and with effects, and how the thread stops.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "capture/WebcamCapture.h"
#include "effects/manager/EffectManager.h"
#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "pipeline/CameraSlot.h"
#include "pipeline/FrameThread.h"
#include "tests/capture/LateFileSource.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace vidorra {
namespace {

using std::chrono::milliseconds;
using test::CScopedEnvironment;

// Keeps the latest preview; while closed, blocks the frame thread inside the pass.
class CTestPreview final : public IPreviewSink {
 public:
  void ShowPreview(const cv::Mat& workImage) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_nEntered;
    m_condition.notify_all();
    m_condition.wait(lock, [this] { return m_bOpen; });
    workImage.copyTo(m_image);
    ++m_nCalls;
    m_condition.notify_all();
  }
  void SetOpen(bool open) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bOpen = open;
    m_condition.notify_all();
  }
  // Waits until ShowPreview ran count times in all.
  bool WaitForCalls(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_condition.wait_for(lock, std::chrono::seconds(10), [&] { return m_nCalls >= count; });
  }
  // Waits until a pass is inside ShowPreview for the count-th time.
  bool WaitForEntries(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_condition.wait_for(lock, std::chrono::seconds(10), [&] { return m_nEntered >= count; });
  }
  int Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nCalls;
  }
  cv::Mat Image() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image.clone();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_condition;
  bool m_bOpen = true;
  int m_nCalls = 0;
  int m_nEntered = 0;
  cv::Mat m_image;
};

// Adds 10 to every pixel of the frame; its rectangle (50, 40)–(150, 120) is where the
// selection frame goes.
class CBrightenEffect final : public CEffect {
 public:
  bool Apply(cv::Mat& frame, bool) override {
    frame += cv::Scalar::all(10);
    return true;
  }
  bool GetRect(EffectRect& rect) const override {
    rect = EffectRect{50, 40, 150, 120};
    return true;
  }
};

class FrameThreadTest : public ::testing::Test {
 protected:
  FrameThreadParts Parts(CEffectManager* manager = nullptr) {
    FrameThreadParts parts;
    parts.frameEvent = &m_event;
    parts.camera = &m_camera;
    parts.manager = manager;
    parts.preview = &m_preview;
    parts.output = &m_output;
    return parts;
  }
  // Runs `passes` passes, one tick each.
  void Tick(int passes) {
    for (int i = 0; i < passes; ++i) {
      const int calls = m_preview.Calls();
      m_event.Set();
      ASSERT_TRUE(m_preview.WaitForCalls(calls + 1));
    }
  }

  CAutoResetEvent m_event;
  CCameraSlot m_camera;
  CTestPreview m_preview;
  CLockedImage m_output;
};

TEST_F(FrameThreadTest, WithoutACameraEveryPassShowsBlackAndFillsTheOutputAtItsOwnSize) {
  m_output.Reset(cv::Size(320, 240));
  CFrameThread thread(Parts());
  thread.Start();
  Tick(1);
  const cv::Mat preview = m_preview.Image();
  ASSERT_EQ(preview.size(), cv::Size(480, 360));
  EXPECT_EQ(cv::countNonZero(preview.reshape(1)), 0);
  cv::Mat output;
  ASSERT_TRUE(m_output.CopyTo(output));
  EXPECT_EQ(output.size(), cv::Size(320, 240));
  EXPECT_EQ(cv::countNonZero(output.reshape(1)), 0);
}

TEST_F(FrameThreadTest, ACameraFrameIsScaledToTheWorkingSizeAndBackToTheOutputSize) {
  CScopedEnvironment environment;
  const std::string picture = std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png";
  environment.Set("VIDORRA_CAMERAS", "Still=" + picture);
  auto camera = std::make_unique<CWebcamCapture>();
  ASSERT_TRUE(camera->Open(0));
  m_camera.Put(std::move(camera));
  m_output.Reset(cv::Size(512, 512));
  CFrameThread thread(Parts());
  thread.Start();
  Tick(1);

  const cv::Mat source = cv::imread(picture, cv::IMREAD_COLOR);
  cv::Mat working, output;
  cv::resize(source, working, cv::Size(480, 360), 0, 0, cv::INTER_LINEAR);
  cv::resize(working, output, cv::Size(512, 512), 0, 0, cv::INTER_LINEAR);
  const cv::Mat preview = m_preview.Image();
  EXPECT_EQ(cv::norm(preview, working, cv::NORM_INF), 0);
  cv::Mat written;
  ASSERT_TRUE(m_output.CopyTo(written));
  EXPECT_EQ(cv::norm(written, output, cv::NORM_INF), 0);
}

// A camera whose first frame came too late for the window (the output image kept the size it
// had) sends frames later: the output image takes their size, so recordings and snapshots
// are made at the camera's own size.
TEST_F(FrameThreadTest, TheOutputImageTakesTheSizeOfFramesThatArriveLate) {
  const std::string picture = std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png";
  const cv::Size pictureSize = cv::imread(picture, cv::IMREAD_COLOR).size();
  ASSERT_NE(pictureSize, cv::Size(320, 240));
  auto camera = std::make_unique<CWebcamCapture>();
  ASSERT_TRUE(camera->Open(std::make_unique<test::CLateFileSource>(picture, 4 * kCameraStartupWait)));
  ASSERT_EQ(camera->GrabFrame(), nullptr);  // the window's first grab found nothing
  m_camera.Put(std::move(camera));
  m_output.Reset(cv::Size(320, 240));
  CFrameThread thread(Parts());
  thread.Start();
  for (int pass = 0; pass < 40 && m_output.GetSize() != pictureSize; ++pass) Tick(1);
  EXPECT_EQ(m_output.GetSize(), pictureSize);
  cv::Mat output;
  ASSERT_TRUE(m_output.CopyTo(output));
  EXPECT_GT(cv::countNonZero(output.reshape(1)), 0);  // the camera's picture, not black
}

TEST_F(FrameThreadTest, EffectsAreDrawnOnceOverTheCameraPictureAndTheOutputHasNoSelectionFrame) {
  CEffectManager manager(480, 360, "");
  auto effect = std::make_unique<CBrightenEffect>();
  ASSERT_TRUE(effect->Create(100, 80, kEffectTypeAnimation));
  std::unique_ptr<CEffect> owned = std::move(effect);
  ASSERT_TRUE(manager.InsertEffect(owned, -1));
  ASSERT_TRUE(manager.SelectEffect(0));
  m_output.Reset(cv::Size(480, 360));
  CFrameThread thread(Parts(&manager));
  thread.Start();
  Tick(3);

  // Each pass starts again from the camera picture (black here): 10, not 30.
  const cv::Mat expected(360, 480, CV_8UC3, cv::Scalar::all(10));
  cv::Mat output;
  ASSERT_TRUE(m_output.CopyTo(output));
  EXPECT_EQ(cv::norm(output, expected, cv::NORM_INF), 0);
  // The preview shows the grey frame around the selected effect; the output does not.
  const cv::Mat preview = m_preview.Image();
  EXPECT_EQ(preview.at<cv::Vec3b>(40 + 1, 50 + 20), cv::Vec3b(kSelectionFrameGrey, kSelectionFrameGrey, kSelectionFrameGrey));
  EXPECT_EQ(preview.at<cv::Vec3b>(200, 300), cv::Vec3b(10, 10, 10));

  // The camera picture is kept only once asked for, and without the effects.
  cv::Mat camera;
  EXPECT_FALSE(thread.CopyCameraPicture(camera));
  Tick(1);
  ASSERT_TRUE(thread.CopyCameraPicture(camera));
  EXPECT_EQ(camera.size(), cv::Size(480, 360));
  EXPECT_EQ(cv::norm(camera, cv::NORM_INF), 0);
}

TEST_F(FrameThreadTest, AStopRequestWhileWaitingRunsExactlyOneMorePass) {
  m_output.Reset(cv::Size(320, 240));
  CFrameThread thread(Parts());
  thread.Start();
  Tick(2);
  // Let the thread finish the pass and go back to waiting for the next tick.
  while (thread.GetPassCount() < 2) std::this_thread::sleep_for(milliseconds(1));
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_FALSE(thread.IsDone());
  thread.RequestStop();
  ASSERT_TRUE(thread.WaitDone(std::chrono::seconds(10)));
  EXPECT_EQ(thread.GetPassCount(), 3u);
  EXPECT_EQ(m_preview.Calls(), 3);
}

TEST_F(FrameThreadTest, WaitingForAThreadStuckInAPassIsBounded) {
  m_output.Reset(cv::Size(320, 240));
  CFrameThread thread(Parts());
  thread.Start();
  m_preview.SetOpen(false);  // the next pass hangs, as behind a camera that sends nothing
  m_event.Set();
  ASSERT_TRUE(m_preview.WaitForEntries(1));
  thread.RequestStop();
  EXPECT_FALSE(thread.WaitDone(milliseconds(200)));
  EXPECT_FALSE(thread.IsDone());
  m_preview.SetOpen(true);
  EXPECT_TRUE(thread.WaitDone(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace vidorra
