// Face effects through the whole manager: packages written in the test, loaded with
// LoadEffect and drawn by ApplyFrame over the astronaut picture with the shipped cascade.
// A second CFaceTracker, fed the same frames, tells where the face is; the drawn frame must
// equal the picture with each overlay's colour filled in where its anchor mode puts it.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "effects/EffectFile.h"
#include "effects/manager/EffectManager.h"
#include "effects/manager/FaceTracker.h"
#include "tests/effects/EffectTestSupport.h"

namespace vidorra {

void PrintTo(const FaceTrackerRuns& runs, std::ostream* os) {
  *os << "{detections " << runs.detections << ", tracking steps " << runs.trackingSteps << "}";
}

namespace {

using test::AstronautWorkImage;

constexpr int kWidth = 480;
constexpr int kHeight = 360;
// Inside the face of AstronautWorkImage(0, 0).
const cv::Point kFaceCentre(216, 80);

const cv::Scalar kBlue(255, 0, 0, 255);
const cv::Scalar kGreen(0, 255, 0, 255);
const cv::Scalar kRed(0, 0, 255, 255);

// A one-frame overlay package with an anchor mode (which only face types use); the size
// and place of test::Overlay matter only to the others.
EffectDescriptor Overlay(int packageType, int anchorMode = 0) {
  EffectDescriptor d = test::Overlay(packageType);
  d.nAnchorMode = anchorMode;
  return d;
}

// One overlay as it should appear: its rectangle filled with its colour.
struct Layer {
  cv::Rect rect;
  cv::Scalar colour;
};

// The picture with the layers filled in bottom to top (clipped to it).
cv::Mat Expected(const cv::Mat& picture, const std::vector<Layer>& layers) {
  cv::Mat expected = picture.clone();
  for (const Layer& layer : layers) {
    expected(layer.rect & cv::Rect(0, 0, picture.cols, picture.rows)).setTo(layer.colour);
  }
  return expected;
}

// Every pixel equal; otherwise the box around the pixels that differ.
::testing::AssertionResult SamePixels(const cv::Mat& drawn, const cv::Mat& expected) {
  cv::Mat diff;
  cv::absdiff(drawn, expected, diff);
  cv::Mat grey;
  cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point> wrong;
  cv::findNonZero(grey, wrong);
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong.size() << " pixels differ within "
                                       << cv::boundingRect(wrong);
}

class FacePipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.Path().empty());
    ASSERT_FALSE(AstronautWorkImage(0, 0).empty());
    // The bare name, as the program gives it; the manager's tracker looks it up the same way.
    ASSERT_TRUE(reference.LoadCascade(kFaceCascadeName));
  }

  std::string Write(const std::string& name, const EffectDescriptor& d, const cv::Scalar& colour) {
    const std::string path = folder.Path() + "/" + name + ".eft";
    EXPECT_TRUE(test::WritePackage(path, d, test::SolidPng(8, 8, colour))) << path;
    return path;
  }

  // Draws the picture through the manager and steps the reference tracker on it; the face
  // the reference knows afterwards (empty when none).
  cv::Rect Draw(const cv::Mat& picture, cv::Mat& drawn) {
    drawn = picture.clone();
    manager.ApplyFrame(drawn);
    return reference.Step(picture) ? reference.FaceRect() : cv::Rect();
  }

  test::CTempFolder folder;
  CEffectManager manager{kWidth, kHeight, kFaceCascadeName};
  CFaceTracker reference{kWidth, kHeight};
};

TEST_F(FacePipelineTest, EachAnchorModePlacesItsOverlayOnTheDetectedFace) {
  // Package types 0, 3 and 4 all build face effects. Mode 6 lies under the others, so the
  // ring it shows around the face checks its place and size too.
  ASSERT_TRUE(manager.LoadEffect(Write("double", Overlay(0, 6), kBlue)));
  ASSERT_TRUE(manager.LoadEffect(Write("face", Overlay(3, 0), kGreen)));
  ASSERT_TRUE(manager.LoadEffect(Write("mouth", Overlay(4, 3), kRed)));
  ASSERT_EQ(manager.GetFaceEffectCount(), 3);

  const cv::Mat picture = AstronautWorkImage(0, 0);
  cv::Mat drawn;
  const cv::Rect f = Draw(picture, drawn);
  ASSERT_TRUE(f.contains(kFaceCentre)) << f;
  EXPECT_EQ(manager.GetFaceTrackerRuns(), (FaceTrackerRuns{1, 0}));

  const cv::Rect doubled(static_cast<int>(f.x - 0.5 * f.width), f.y - f.height / 2, 2 * f.width,
                         2 * f.height);
  const cv::Rect mouth(f.x, f.y + (3 * f.height) / 5, f.width, f.height / 4);
  ASSERT_TRUE((doubled & cv::Rect(0, 0, kWidth, kHeight)) == doubled) << "keep the test inside";
  EXPECT_TRUE(SamePixels(drawn, Expected(picture, {{doubled, kBlue}, {f, kGreen}, {mouth, kRed}})));
}

TEST_F(FacePipelineTest, TheOverlayFollowsTheTrackedFace) {
  ASSERT_TRUE(manager.LoadEffect(Write("face", Overlay(0, 0), kGreen)));
  cv::Mat drawn;
  const cv::Rect start = Draw(AstronautWorkImage(0, 0), drawn);
  ASSERT_TRUE(start.contains(kFaceCentre)) << start;

  // The picture moves 20 pixels right and down each frame; tracking moves the face with it.
  cv::Rect previous = start;
  for (int step = 1; step <= 2; ++step) {
    const int shift = 20 * step;
    const cv::Mat picture = AstronautWorkImage(shift, shift);
    const cv::Rect f = Draw(picture, drawn);
    EXPECT_EQ(manager.GetFaceTrackerRuns(), (FaceTrackerRuns{1, step})) << shift;
    ASSERT_FALSE(f.empty()) << shift;
    EXPECT_NEAR(f.x - previous.x, 20, 6) << shift;
    EXPECT_NEAR(f.y - previous.y, 20, 6) << shift;
    EXPECT_EQ(f.size(), start.size()) << shift;
    EXPECT_TRUE(SamePixels(drawn, Expected(picture, {{f, kGreen}}))) << shift;
    previous = f;
  }
}

TEST_F(FacePipelineTest, TheTrackerRunsOnlyWhileAFaceEffectIsInTheList) {
  const cv::Mat picture = AstronautWorkImage(0, 0);
  const Layer plain{{10, 20, 40, 30}, kRed};
  cv::Mat drawn = picture.clone();
  manager.ApplyFrame(drawn);
  EXPECT_EQ(manager.GetFaceTrackerRuns(), (FaceTrackerRuns{0, 0})) << "empty list";

  ASSERT_TRUE(manager.LoadEffect(Write("plain", Overlay(1), kRed)));
  for (int i = 0; i < 3; ++i) {
    drawn = picture.clone();
    manager.ApplyFrame(drawn);
  }
  EXPECT_EQ(manager.GetFaceTrackerRuns(), (FaceTrackerRuns{0, 0})) << "only a plain overlay";
  EXPECT_TRUE(SamePixels(drawn, Expected(picture, {plain})));

  const std::string face = Write("face", Overlay(0, 0), kGreen);
  ASSERT_TRUE(manager.LoadEffect(face));
  EXPECT_EQ(manager.GetFaceEffectCount(), 1);
  drawn = picture.clone();
  manager.ApplyFrame(drawn);
  EXPECT_EQ(manager.GetFaceTrackerRuns(), (FaceTrackerRuns{1, 0})) << "the first frame detects";
  EXPECT_EQ(drawn.at<cv::Vec3b>(kFaceCentre), cv::Vec3b(0, 255, 0));
  drawn = picture.clone();
  manager.ApplyFrame(drawn);
  EXPECT_EQ(manager.GetFaceTrackerRuns(), (FaceTrackerRuns{1, 1})) << "then it tracks";

  // The frame after the removal deletes the effect; from then on the tracker rests.
  manager.RemoveEffectByName(face);
  drawn = picture.clone();
  manager.ApplyFrame(drawn);
  EXPECT_EQ(manager.GetFaceEffectCount(), 0);
  EXPECT_EQ(manager.GetEffectNames(), std::vector<std::string>{folder.Path() + "/plain.eft"});
  const FaceTrackerRuns atRemoval = manager.GetFaceTrackerRuns();
  for (int i = 0; i < 3; ++i) {
    drawn = picture.clone();
    manager.ApplyFrame(drawn);
  }
  EXPECT_EQ(manager.GetFaceTrackerRuns(), atRemoval);
  EXPECT_TRUE(SamePixels(drawn, Expected(picture, {plain})));
}

TEST_F(FacePipelineTest, NoFaceFoundLeavesFaceEffectsUndrawn) {
  ASSERT_TRUE(manager.LoadEffect(Write("face", Overlay(0, 0), kGreen)));
  const cv::Mat black(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  cv::Mat drawn;
  for (int i = 1; i <= 2; ++i) {
    drawn = black.clone();
    manager.ApplyFrame(drawn);
    EXPECT_EQ(cv::countNonZero(drawn.reshape(1)), 0) << i;
    EXPECT_EQ(manager.GetFaceTrackerRuns(), (FaceTrackerRuns{i, 0})) << "no face: detect again";
  }

  // The same effect is drawn as soon as a face is there.
  const cv::Mat picture = AstronautWorkImage(0, 0);
  const cv::Rect f = Draw(picture, drawn);
  ASSERT_TRUE(f.contains(kFaceCentre)) << f;
  EXPECT_EQ(manager.GetFaceTrackerRuns(), (FaceTrackerRuns{3, 0}));
  EXPECT_TRUE(SamePixels(drawn, Expected(picture, {{f, kGreen}})));
}

}  // namespace
}  // namespace vidorra
