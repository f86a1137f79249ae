// Face detection on the worker thread: the frame thread hands frames over and never waits,
// the result matches the detection made inside Step, a late result keeps the tracked face.

#include "effects/manager/FaceDetectionWorker.h"
#include "effects/manager/FaceTracker.h"
#include "tests/effects/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace vidorra {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;
const std::string kCascadePath = std::string(VIDORRA_RUN_DIR) + "/" + kFaceCascadeName;

std::unique_ptr<CFaceTracker> TrackerWithWorker() {
  auto tracker = std::make_unique<CFaceTracker>(kWidth, kHeight);
  auto worker = std::make_unique<CFaceDetectionWorker>(kWidth, kHeight);
  if (!worker->Start(kCascadePath)) return nullptr;
  tracker->SetDetectionWorker(std::move(worker));
  return tracker;
}

// Steps frame until the tracker has applied `detections` results (at most 60 s).
bool StepUntilDetections(CFaceTracker& tracker, const cv::Mat& frame, int detections) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (tracker.DetectionRuns() < detections) {
    if (std::chrono::steady_clock::now() > end) return false;
    tracker.Step(frame);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(FaceDetectionConcurrency, WorkerResultEqualsTheDetectionInsideStep) {
  const cv::Mat frame = test::AstronautWorkImage(0, 0);
  ASSERT_FALSE(frame.empty());
  CFaceTracker inside(kWidth, kHeight);
  ASSERT_TRUE(inside.LoadCascade(kCascadePath));
  ASSERT_TRUE(inside.Step(frame));

  std::unique_ptr<CFaceTracker> tracker = TrackerWithWorker();
  ASSERT_TRUE(tracker);
  // The frame that asks for the detection goes on without it.
  EXPECT_FALSE(tracker->Step(frame));
  EXPECT_EQ(tracker->DetectionRuns(), 0);
  ASSERT_TRUE(StepUntilDetections(*tracker, frame, 1));
  EXPECT_EQ(tracker->FaceRect(), inside.FaceRect());
  EXPECT_EQ(cv::norm(tracker->HueHistogram(), inside.HueHistogram(), cv::NORM_INF), 0.0);
  // Tracking goes on from the result on the frame thread.
  EXPECT_TRUE(tracker->Step(frame));
  EXPECT_EQ(tracker->TrackingRuns(), 1);
}

TEST(FaceDetectionConcurrency, NoFaceInViewKeepsAskingWithoutAFace) {
  const cv::Mat black(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  std::unique_ptr<CFaceTracker> tracker = TrackerWithWorker();
  ASSERT_TRUE(tracker);
  ASSERT_TRUE(StepUntilDetections(*tracker, black, 3));
  EXPECT_TRUE(tracker->FaceRect().empty());
  EXPECT_EQ(tracker->TrackingRuns(), 0);
}

// After the redetection interval the face stays drawn while the worker searches, and a result
// within the jitter distance of the tracked face leaves the tracked rectangle as it is.
TEST(FaceDetectionConcurrency, RedetectionKeepsTheHeldFaceMeanwhile) {
  const cv::Mat frame = test::AstronautWorkImage(0, 0);
  std::unique_ptr<CFaceTracker> tracker = TrackerWithWorker();
  ASSERT_TRUE(tracker);
  ASSERT_TRUE(StepUntilDetections(*tracker, frame, 1));
  ASSERT_FALSE(tracker->FaceRect().empty());
  for (int i = 0; i < tracker->RedetectInterval(); ++i) ASSERT_TRUE(tracker->Step(frame));
  const cv::Rect held = tracker->FaceRect();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (tracker->DetectionRuns() < 2 && std::chrono::steady_clock::now() < end) {
    ASSERT_TRUE(tracker->Step(frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(tracker->DetectionRuns(), 2);
  EXPECT_EQ(tracker->FaceRect(), held);
  EXPECT_EQ(tracker->FramesSinceDetection(), 0);
}

// The tracker (and its worker) may go while a detection is running.
TEST(FaceDetectionConcurrency, DestroyedWhileDetecting) {
  const cv::Mat frame = test::AstronautWorkImage(0, 0);
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<CFaceTracker> tracker = TrackerWithWorker();
    ASSERT_TRUE(tracker);
    EXPECT_FALSE(tracker->Step(frame));
    tracker.reset();
  }
}

}  // namespace
}  // namespace vidorra
