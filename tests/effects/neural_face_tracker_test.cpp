// The neural face finder between detections: a late detection is aged to the current frame,
// the test clips meet their goals with the worker's latency, faces are capped and dropped, and
// the effect manager draws every face's effects turned by the roll, or falls back to the
// classic finder without the model.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectClock.h"
#include "effects/manager/EffectManager.h"
#include "effects/manager/FaceTracker.h"
#include "effects/manager/NeuralFaceTracker.h"
#include "tests/effects/EffectTestSupport.h"
#include "tests/effects/FaceClipGoals.h"
#include "tests/effects/FaceClips.h"

namespace vidorra {
namespace {

using Tracker = CNeuralFaceTracker;
constexpr int kWidth = 480;
constexpr int kHeight = 360;
const std::string kModelPath = std::string(VIDORRA_RUN_DIR) + "/" + kFaceModelName;
const std::string kCascadePath = std::string(VIDORRA_RUN_DIR) + "/" + kFaceCascadeName;
constexpr uint32_t kFrameMs = 50;

std::vector<FoundFace> FacesOf(const Tracker& tracker) {
  std::vector<FoundFace> faces;
  tracker.GetFaces(faces);
  return faces;
}

cv::Point2f CentreOf(const cv::Rect& r) {
  return {static_cast<float>(r.x) + (static_cast<float>(r.width) - 1.f) / 2.f,
          static_cast<float>(r.y) + (static_cast<float>(r.height) - 1.f) / 2.f};
}

// A frame of the clip background with the photograph's face at centre.
cv::Mat FaceAt(cv::Point2f centre, float turn = 0.f, float scale = 1.f) {
  cv::Mat frame = test::ClipBackground();
  test::DrawFace(frame, centre, turn, scale);
  return frame;
}

TEST(NeuralFacePose, TheFaceRectangleLiesBetweenEyesAndMouthAndTheRollFollowsTheEyes) {
  FaceDetection d;
  d.box = cv::Rect2f(100.f, 50.f, 100.f, 100.f);
  const Tracker::FacePose boxOnly = Tracker::PoseOfDetection(d);
  EXPECT_EQ(boxOnly.centre, cv::Point2f(150.f, 100.f));
  EXPECT_EQ(boxOnly.size, 100.f);
  EXPECT_EQ(boxOnly.roll, 0.f);
  d.hasKeypoints = true;
  d.keypoints[kKeypointRightEye] = cv::Point2f(130.f, 80.f);
  d.keypoints[kKeypointLeftEye] = cv::Point2f(170.f, 120.f);  // 45°: the left eye lower
  d.keypoints[kKeypointMouth] = cv::Point2f(150.f, 200.f);
  const Tracker::FacePose pose = Tracker::PoseOfDetection(d);
  EXPECT_NEAR(pose.roll, 45.f, 1e-4);
  EXPECT_NEAR(pose.centre.x, 150.f, 1e-4);
  EXPECT_NEAR(pose.centre.y, 100.f + Tracker::kCentreAlong * 100.f, 1e-4);
  EXPECT_NEAR(pose.size, 100.f * Tracker::kSizeOfBox, 1e-4);
  EXPECT_EQ(Tracker::RectOfPose({cv::Point2f(100.4f, 50.8f), 60.2f, 0.f}), cv::Rect(70, 21, 60, 60));
}

class NeuralFaceTrackerModel : public ::testing::Test {
 protected:
  std::unique_ptr<Tracker> Make(int latency = 0) {
    auto tracker = std::make_unique<Tracker>(kWidth, kHeight, m_clock);
    std::string reason;
    EXPECT_TRUE(tracker->LoadModel(kModelPath, &reason)) << reason << " (scripts/setup-deps.sh fetches the model)";
    tracker->SetInlineLatency(latency);
    return tracker;
  }
  bool Step(Tracker& tracker, const cv::Mat& frame) {
    m_clock.AdvanceMs(kFrameMs);
    return tracker.Step(frame);
  }
  CManualClock m_clock{1000};
};

// A detection applied two frames after the picture it was made on lands where the face is now:
// moved by the face's motion since that picture, not where the face was.
TEST_F(NeuralFaceTrackerModel, ALateDetectionIsAgedToTheCurrentFrame) {
  const cv::Point2f moved(24.f, 6.f);
  const std::vector<cv::Mat> frames = {FaceAt({200.f, 180.f}), FaceAt(cv::Point2f(200.f, 180.f) + moved * 0.5f),
                                       FaceAt(cv::Point2f(200.f, 180.f) + moved)};
  std::unique_ptr<Tracker> late = Make(2);
  EXPECT_FALSE(Step(*late, frames[0]));
  EXPECT_FALSE(Step(*late, frames[1]));
  EXPECT_EQ(late->DetectionRuns(), 0);
  ASSERT_TRUE(Step(*late, frames[2]));
  EXPECT_EQ(late->DetectionRuns(), 1);
  // The same detection made on the first frame and applied at once.
  std::unique_ptr<Tracker> now = Make(0);
  ASSERT_TRUE(Step(*now, frames[0]));
  const FoundFace aged = FacesOf(*late).at(0);
  const FoundFace fresh = FacesOf(*now).at(0);
  EXPECT_LT(cv::norm(CentreOf(aged.rect) - (CentreOf(fresh.rect) + moved)), 1.5) << aged.rect << " vs " << fresh.rect;
  EXPECT_NEAR(aged.rect.width, fresh.rect.width, 1);
  EXPECT_NEAR(aged.rollDegrees, fresh.rollDegrees, 1.0);
}

// The clips through the tracker with the latency of a worker that answers one or two frames
// late: the goals hold with every result aged forward.
TEST_F(NeuralFaceTrackerModel, ClipsMeetTheirGoalsWithLateDetections) {
  for (const test::FaceClip& clip : test::MakeFaceClips()) {
    for (const int latency : {1, 2}) {
      std::unique_ptr<Tracker> tracker = Make(latency);
      std::vector<test::FaceReading> readings;
      std::vector<int> pixels;
      for (const cv::Mat& frame : clip.frames) {
        test::FaceReading reading;
        if (Step(*tracker, frame)) {
          const FoundFace face = FacesOf(*tracker).at(0);
          reading.drawn = true;
          reading.measurable = (face.rect & cv::Rect(0, 0, kWidth, kHeight)) == face.rect;
          reading.centre = CentreOf(face.rect);
          reading.roll = face.rollDegrees;
        }
        readings.push_back(reading);
        pixels.push_back(reading.drawn ? 1 : 0);
      }
      const test::ClipFigures figures = test::Evaluate(clip, readings, pixels);
      const std::string line = clip.name + ", " + std::to_string(latency) + " frames late: " + test::Describe(figures);
      std::printf("%s\n", line.c_str());
      SCOPED_TRACE(line);
      test::ExpectNeuralGoals(clip, figures);
    }
  }
}

TEST_F(NeuralFaceTrackerModel, TwoFacesAreFollowedLargestFirst) {
  cv::Mat frame = FaceAt({130.f, 190.f}, 0.f, 0.8f);
  test::DrawFace(frame, cv::Point2f(340.f, 170.f), -10.f, 1.1f);
  std::unique_ptr<Tracker> tracker = Make();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Step(*tracker, frame));
  const std::vector<FoundFace> faces = FacesOf(*tracker);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_LT(cv::norm(CentreOf(faces[0].rect) - cv::Point2f(340.f, 170.f)), 0.15 * 1.1 * test::kPhotoFaceSide);
  EXPECT_LT(cv::norm(CentreOf(faces[1].rect) - cv::Point2f(130.f, 190.f)), 0.15 * 0.8 * test::kPhotoFaceSide);
  EXPECT_GT(faces[0].rect.area(), faces[1].rect.area());
  EXPECT_NEAR(faces[0].rollDegrees, test::kPhotoRoll - 10.f, 8.f);
}

// A face that vanishes at once (a cut) leaves no mask on the wall where it was: the detections
// that miss it drop it.
TEST_F(NeuralFaceTrackerModel, AFaceThatVanishesIsDroppedByTheDetectionsThatMissIt) {
  std::unique_ptr<Tracker> tracker = Make();
  const cv::Mat face = FaceAt({240.f, 180.f});
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Step(*tracker, face));
  const cv::Mat empty = test::ClipBackground();
  int frames = 0;
  while (Step(*tracker, empty) && frames < 20) ++frames;
  EXPECT_LE(frames, Tracker::kMaxMisses * Tracker::kDetectionInterval);
}

// After a pause in the steps (no face effect for a while) the old faces are not trusted: the
// next step detects afresh.
TEST_F(NeuralFaceTrackerModel, AfterAPauseTheFacesAreFoundAfresh) {
  std::unique_ptr<Tracker> tracker = Make();
  ASSERT_TRUE(Step(*tracker, FaceAt({200.f, 180.f})));
  const int detections = tracker->DetectionRuns();
  m_clock.AdvanceMs(Tracker::kStaleMs);
  EXPECT_FALSE(Step(*tracker, test::ClipBackground()));
  EXPECT_EQ(tracker->DetectionRuns(), detections + 1);
  m_clock.AdvanceMs(Tracker::kStaleMs);
  ASSERT_TRUE(Step(*tracker, FaceAt({300.f, 150.f})));
  EXPECT_LT(cv::norm(CentreOf(FacesOf(*tracker).at(0).rect) - cv::Point2f(300.f, 150.f)), 15.0);
}

// A detector that finds the same boxes in every picture.
class CFixedDetector final : public IFaceDetector {
 public:
  explicit CFixedDetector(std::vector<cv::Rect2f> boxes) : m_boxes(std::move(boxes)) {}
  std::vector<FaceDetection> Detect(const cv::Mat&) override {
    std::vector<FaceDetection> found;
    for (const cv::Rect2f& box : m_boxes) {
      FaceDetection d;
      d.box = box;
      d.score = 0.9f;
      found.push_back(d);
    }
    return found;
  }

 private:
  std::vector<cv::Rect2f> m_boxes;
};

TEST(NeuralFaceTracker, AtMostFourFacesTheLargest) {
  CManualClock clock(0);
  Tracker tracker(kWidth, kHeight, clock);
  // Largest first, as a detector gives them; the fifth and sixth are left out.
  tracker.SetDetector(std::make_unique<CFixedDetector>(std::vector<cv::Rect2f>{
      {40, 40, 90, 90}, {250, 40, 85, 85}, {40, 200, 80, 80}, {250, 200, 75, 75}, {360, 120, 70, 70},
      {150, 140, 60, 60}}));
  const cv::Mat frame = test::ClipBackground();
  for (int i = 0; i < 3; ++i) {
    clock.AdvanceMs(kFrameMs);
    ASSERT_TRUE(tracker.Step(frame));
  }
  std::vector<FoundFace> faces;
  tracker.GetFaces(faces);
  ASSERT_EQ(faces.size(), static_cast<size_t>(kMaxFaces));
  EXPECT_EQ(faces[0].rect, cv::Rect(40, 40, 90, 90));
  EXPECT_EQ(faces[3].rect, cv::Rect(250, 200, 75, 75));
  EXPECT_EQ(faces[0].rollDegrees, 0.f);
}

TEST(NeuralFaceTracker, WithoutADetectorOrAWorkingFrameNothingIsFound) {
  CManualClock clock(0);
  Tracker tracker(kWidth, kHeight, clock);
  EXPECT_FALSE(tracker.HasDetector());
  EXPECT_FALSE(tracker.StartWorker());
  EXPECT_FALSE(tracker.Step(FaceAt({240.f, 180.f})));
  tracker.SetDetector(std::make_unique<CFixedDetector>(std::vector<cv::Rect2f>{{40, 40, 90, 90}}));
  EXPECT_FALSE(tracker.Step(cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(0))));
  EXPECT_FALSE(tracker.Step(cv::Mat()));
  EXPECT_EQ(tracker.DetectionRuns(), 0);
}

// ---- Through the effect manager ----

class NeuralFaceManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_mask = m_folder.File("mask.eft");
    ASSERT_TRUE(test::WriteTestMask(m_mask));
  }
  std::unique_ptr<CEffectManager> Make(FaceFinderKind kind) {
    auto manager = std::make_unique<CEffectManager>(kWidth, kHeight, kCascadePath, EffectContext{&m_clock, nullptr});
    std::string note;
    EXPECT_EQ(manager->UseFaceFinder(kind, &note, kModelPath), kind) << note;
    manager->SetPaintMode(false);
    EXPECT_TRUE(manager->LoadEffect(m_mask));
    return manager;
  }
  cv::Mat Apply(CEffectManager& manager, const cv::Mat& frame) {
    m_clock.AdvanceMs(kFrameMs);
    cv::Mat work = frame.clone();
    manager.ApplyFrame(work);
    return work;
  }
  test::CTempFolder m_folder;
  std::string m_mask;
  CManualClock m_clock{1000};
};

TEST_F(NeuralFaceManager, EveryFaceGetsTheMaskTurnedByItsRoll) {
  cv::Mat frame = FaceAt({120.f, 190.f}, 15.f, 0.8f);
  test::DrawFace(frame, cv::Point2f(340.f, 170.f), -12.f, 1.1f);
  std::unique_ptr<CEffectManager> manager = Make(FaceFinderKind::kNeural);
  cv::Mat drawn;
  for (int i = 0; i < 4; ++i) drawn = Apply(*manager, frame);
  // Each band read on its own half of the picture.
  const test::FaceReading left = test::ReadMask(drawn(cv::Rect(0, 0, 240, kHeight)));
  const test::FaceReading right = test::ReadMask(drawn(cv::Rect(240, 0, 240, kHeight)));
  ASSERT_TRUE(left.measurable && right.measurable);
  EXPECT_LT(cv::norm(left.centre - cv::Point2f(120.f, 190.f)), 0.15 * 0.8 * test::kPhotoFaceSide) << left.centre;
  EXPECT_LT(cv::norm(right.centre + cv::Point2f(240.f, 0.f) - cv::Point2f(340.f, 170.f)),
            0.15 * 1.1 * test::kPhotoFaceSide) << right.centre;
  EXPECT_NEAR(left.roll, test::kPhotoRoll + 15.f, 8.f);
  EXPECT_NEAR(right.roll, test::kPhotoRoll - 12.f, 8.f);
  // The effect is left placed on the largest face, the one a press on the preview meets.
  const int index = manager->FindEffectAt(340, 170);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(manager->FindEffectAt(120, 190), -1);
  EXPECT_FALSE(manager->SelectEffect(0));  // a face effect is never selected
}

TEST_F(NeuralFaceManager, WithoutTheModelTheClassicFinderStaysAndSaysWhy) {
  CEffectManager manager(kWidth, kHeight, kCascadePath, EffectContext{&m_clock, nullptr});
  EXPECT_EQ(manager.GetFaceFinder(), FaceFinderKind::kClassic);
  std::string note = "stale";
  EXPECT_EQ(manager.UseFaceFinder(FaceFinderKind::kNeural, &note, "no-such-model.onnx"), FaceFinderKind::kClassic);
  EXPECT_EQ(note, "face model not found: no-such-model.onnx; the classic face finder is used");
  EXPECT_EQ(manager.GetFaceFinder(), FaceFinderKind::kClassic);
  EXPECT_EQ(manager.UseFaceFinder(FaceFinderKind::kNeural, &note, kModelPath), FaceFinderKind::kNeural);
  EXPECT_TRUE(note.empty());
  EXPECT_EQ(manager.GetFaceFinder(), FaceFinderKind::kNeural);
}

// Back to the classic finder, the manager draws exactly what a manager that never left it draws.
TEST_F(NeuralFaceManager, TheClassicFinderIsUnchangedAfterTheNeuralOne) {
  std::unique_ptr<CEffectManager> switched = Make(FaceFinderKind::kNeural);
  std::unique_ptr<CEffectManager> classic = Make(FaceFinderKind::kClassic);
  EXPECT_EQ(switched->UseFaceFinder(FaceFinderKind::kClassic), FaceFinderKind::kClassic);
  for (int i = 0; i < 6; ++i) {
    const cv::Mat frame = test::AstronautWorkImage(4 * i, 2 * i);
    m_clock.AdvanceMs(kFrameMs);
    cv::Mat a = frame.clone(), b = frame.clone();
    switched->ApplyFrame(a);
    classic->ApplyFrame(b);
    ASSERT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0) << "frame " << i;
  }
  EXPECT_EQ(switched->GetFaceTrackerRuns(), classic->GetFaceTrackerRuns());
}

}  // namespace
}  // namespace vidorra
