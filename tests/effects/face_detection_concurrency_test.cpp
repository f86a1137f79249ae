// Face detection on the worker thread: the frame thread hands frames over and never waits,
// the result matches the detection made inside Step, a late result keeps the tracked face.

#include "effects/EffectFile.h"
#include "effects/manager/EffectManager.h"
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

std::unique_ptr<CFaceTracker> TrackerWithWorker(const IMillisecondClock& clock = DefaultEffectClock()) {
  auto tracker = std::make_unique<CFaceTracker>(kWidth, kHeight);
  auto worker = std::make_unique<CFaceDetectionWorker>(kWidth, kHeight);
  if (!worker->Start(kCascadePath)) return nullptr;
  tracker->SetDetectionWorker(std::move(worker), clock);
  return tracker;
}

// Steps frame a number of times, as the frame loop would, a little apart.
void StepFor(CFaceTracker& tracker, const cv::Mat& frame, int steps) {
  for (int i = 0; i < steps; ++i) {
    tracker.Step(frame);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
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

// With no face in view the detections are spaced out on the tracker's clock: none is handed
// over while the pause after a miss runs (the clock stands still here), the next once it has
// passed; DetectAtOnce ends a pause, and a face found ends the count of misses.
TEST(FaceDetectionConcurrency, NoFaceInViewSpacesTheDetectionsOut) {
  const cv::Mat black(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  CManualClock clock(5000);
  std::unique_ptr<CFaceTracker> tracker = TrackerWithWorker(clock);
  ASSERT_TRUE(tracker);
  ASSERT_TRUE(StepUntilDetections(*tracker, black, 1));
  EXPECT_EQ(tracker->Misses(), 1);
  StepFor(*tracker, black, 40);
  clock.AdvanceMs(CFaceTracker::MissPauseMs(1) - 1);
  StepFor(*tracker, black, 10);
  EXPECT_EQ(tracker->DetectionRuns(), 1) << "detected during the pause";
  clock.AdvanceMs(1);
  ASSERT_TRUE(StepUntilDetections(*tracker, black, 2));
  EXPECT_EQ(tracker->Misses(), 2);

  tracker->DetectAtOnce();
  ASSERT_TRUE(StepUntilDetections(*tracker, black, 3));
  EXPECT_TRUE(tracker->FaceRect().empty());
  EXPECT_EQ(tracker->TrackingRuns(), 0);

  clock.AdvanceMs(CFaceTracker::MissPauseMs(tracker->Misses()));
  ASSERT_TRUE(StepUntilDetections(*tracker, test::AstronautWorkImage(0, 0), 4));
  EXPECT_FALSE(tracker->FaceRect().empty());
  EXPECT_EQ(tracker->Misses(), 0);
}

// Loading a face effect ends the pause: the user expects it on their face now.
TEST(FaceDetectionConcurrency, InsertingAFaceEffectDetectsAtOnce) {
  test::CTempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  CManualClock clock(5000);
  CEffectManager manager(kWidth, kHeight, kCascadePath, EffectContext{&clock, nullptr});
  ASSERT_TRUE(manager.DetectFacesInBackground());
  const cv::Mat black(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  const auto stepUntil = [&](int detections) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (manager.GetFaceTrackerRuns().detections < detections && std::chrono::steady_clock::now() < end) {
      cv::Mat frame = black.clone();
      manager.ApplyFrame(frame);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return manager.GetFaceTrackerRuns().detections;
  };
  for (const char* name : {"first", "second"}) {
    const std::string path = folder.Path() + "/" + name + ".eft";
    ASSERT_TRUE(test::WritePackage(path, test::Overlay(0), test::SolidPng(8, 8, cv::Scalar(0, 255, 0, 255))));
    ASSERT_TRUE(manager.LoadEffect(path));
    // The clock stands still: only the insertion lets this detection run before the pause ends.
    EXPECT_EQ(stepUntil(name[0] == 'f' ? 1 : 2), name[0] == 'f' ? 1 : 2);
  }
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
