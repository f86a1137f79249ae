// The neural face detector: its anchors, decoding, weighted merging and letterbox arithmetic on
// made-up network outputs, and the shipped model on the face photograph and on pictures
// without a face.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "effects/manager/NeuralFaceDetector.h"
#include "tests/effects/EffectTestSupport.h"
#include "tests/effects/FaceClips.h"

namespace vidorra {
namespace {

using Detector = CNeuralFaceDetector;
const std::string kModelPath = std::string(VIDORRA_RUN_DIR) + "/" + kFaceModelName;

TEST(NeuralFaceDetector, AnchorsAreTwoPerCellOnTheFineGridThenSixPerCellOnTheCoarseOne) {
  const std::vector<cv::Point2f>& anchors = Detector::Anchors();
  ASSERT_EQ(anchors.size(), static_cast<size_t>(Detector::kAnchorCount));
  // Stride 8: a 16 × 16 grid, row by row, two anchors per cell.
  EXPECT_EQ(anchors[0], cv::Point2f(0.5f / 16, 0.5f / 16));
  EXPECT_EQ(anchors[1], anchors[0]);
  EXPECT_EQ(anchors[2], cv::Point2f(1.5f / 16, 0.5f / 16));
  EXPECT_EQ(anchors[32], cv::Point2f(0.5f / 16, 1.5f / 16));
  EXPECT_EQ(anchors[511], cv::Point2f(15.5f / 16, 15.5f / 16));
  // Stride 16 (three layers sharing an 8 × 8 grid): six anchors per cell.
  for (int k = 512; k < 518; ++k) EXPECT_EQ(anchors[k], cv::Point2f(0.5f / 8, 0.5f / 8)) << k;
  EXPECT_EQ(anchors[518], cv::Point2f(1.5f / 8, 0.5f / 8));
  EXPECT_EQ(anchors[895], cv::Point2f(7.5f / 8, 7.5f / 8));
}

// Network outputs with every anchor far below the threshold but those set.
struct RawOutputs {
  std::vector<float> scores = std::vector<float>(Detector::kAnchorCount, -20.f);
  std::vector<float> values = std::vector<float>(Detector::kAnchorCount * Detector::kValuesPerAnchor, 0.f);
  // Anchor i scores raw and sees a box of side (pixels of the input) offset by (dx, dy), with
  // keypoint k at (k, −k) pixels from the anchor.
  void Set(int i, float raw, float dx, float dy, float side) {
    scores[i] = raw;
    float* v = values.data() + i * Detector::kValuesPerAnchor;
    v[0] = dx;
    v[1] = dy;
    v[2] = side;
    v[3] = side;
    for (int k = 0; k < kFaceKeypointCount; ++k) {
      v[4 + 2 * k] = static_cast<float>(k);
      v[5 + 2 * k] = -static_cast<float>(k);
    }
  }
};

TEST(NeuralFaceDetector, DecodingScoresBySigmoidAndPlacesBoxAndKeypointsAroundTheAnchor) {
  RawOutputs raw;
  raw.Set(600, 2.f, 6.4f, -12.8f, 32.f);
  raw.Set(10, 0.f, 0.f, 0.f, 16.f);     // sigmoid 0.5: exactly the threshold, kept
  raw.Set(11, -0.01f, 0.f, 0.f, 16.f);  // just below, dropped
  raw.Set(20, 1e9f, 0.f, 0.f, 16.f);    // clipped, not overflowing
  const std::vector<FaceDetection> found = Detector::Decode(raw.scores.data(), raw.values.data(), Detector::kMinScore);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_FLOAT_EQ(found[0].score, 0.5f);
  EXPECT_FLOAT_EQ(found[1].score, 1.f);
  const FaceDetection& d = found[2];
  const cv::Point2f anchor = Detector::Anchors()[600];
  EXPECT_NEAR(d.score, 1.f / (1.f + std::exp(-2.f)), 1e-6);
  EXPECT_NEAR(d.box.x + d.box.width / 2, anchor.x + 0.05f, 1e-6);
  EXPECT_NEAR(d.box.y + d.box.height / 2, anchor.y - 0.1f, 1e-6);
  EXPECT_NEAR(d.box.width, 0.25f, 1e-6);
  ASSERT_TRUE(d.hasKeypoints);
  EXPECT_NEAR(d.keypoints[kKeypointLeftEar].x, anchor.x + 5.f / 128, 1e-6);
  EXPECT_NEAR(d.keypoints[kKeypointLeftEar].y, anchor.y - 5.f / 128, 1e-6);
}

TEST(NeuralFaceDetector, OverlappingBoxesMergeIntoTheirScoreWeightedMean) {
  const auto detection = [](float x, float score, float keypointX) {
    FaceDetection d;
    d.box = cv::Rect2f(x, 0.f, 1.f, 1.f);
    d.score = score;
    d.keypoints.fill(cv::Point2f(keypointX, 0.f));
    return d;
  };
  // 0 and 0.2 overlap (IoU 0.67), 0.9 overlaps the best by 0.05 only and stays apart.
  const std::vector<FaceDetection> merged = Detector::WeightedNonMaxSuppression(
      {detection(0.2f, 0.6f, 10.f), detection(0.f, 0.9f, 0.f), detection(0.9f, 0.8f, 5.f)}, Detector::kMergeOverlap);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_FLOAT_EQ(merged[0].score, 0.9f);  // the best one's score
  EXPECT_NEAR(merged[0].box.x, (0.f * 0.9f + 0.2f * 0.6f) / 1.5f, 1e-6);
  EXPECT_NEAR(merged[0].box.width, 1.f, 1e-6);
  EXPECT_NEAR(merged[0].keypoints[kKeypointNose].x, (0.f * 0.9f + 10.f * 0.6f) / 1.5f, 1e-5);
  EXPECT_FLOAT_EQ(merged[1].box.x, 0.9f);
  EXPECT_FLOAT_EQ(merged[1].score, 0.8f);
  EXPECT_TRUE(Detector::WeightedNonMaxSuppression({}, Detector::kMergeOverlap).empty());
  // A box without area merges with nothing but is kept (and the loop ends).
  FaceDetection flat = detection(0.f, 0.7f, 0.f);
  flat.box.width = 0.f;
  EXPECT_EQ(Detector::WeightedNonMaxSuppression({flat, flat}, Detector::kMergeOverlap).size(), 2u);
}

TEST(NeuralFaceDetector, LetterboxPutsTheWorkingImageInTheMiddleOfTheSquareAndMapsBack) {
  const Detector::Letterbox box = Detector::LetterboxFor(cv::Size(480, 360), 128);
  EXPECT_EQ(box.scaledSize, cv::Size(128, 96));
  EXPECT_FLOAT_EQ(box.scale, 128.f / 480.f);
  EXPECT_EQ(box.offset, cv::Point2f(0.f, 16.f));
  const Detector::Letterbox tall = Detector::LetterboxFor(cv::Size(90, 180), 128);
  EXPECT_EQ(tall.scaledSize, cv::Size(64, 128));
  EXPECT_EQ(tall.offset, cv::Point2f(32.f, 0.f));
  // A face at image pixels (120, 90)–(240, 210): in the square (32, 40)–(64, 72), /128.
  FaceDetection inSquare;
  inSquare.box = cv::Rect2f(32.f / 128, 40.f / 128, 32.f / 128, 32.f / 128);
  inSquare.keypoints[kKeypointMouth] = cv::Point2f(48.f / 128, 64.f / 128);
  const FaceDetection mapped = Detector::ToImage(inSquare, box, 128);
  EXPECT_NEAR(mapped.box.x, 120.f, 1e-3);
  EXPECT_NEAR(mapped.box.y, 90.f, 1e-3);
  EXPECT_NEAR(mapped.box.width, 120.f, 1e-3);
  EXPECT_NEAR(mapped.keypoints[kKeypointMouth].x, 180.f, 1e-3);
  EXPECT_NEAR(mapped.keypoints[kKeypointMouth].y, 180.f, 1e-3);
}

class NeuralFaceDetectorModel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(m_detector.Load(kModelPath, &reason)) << reason << " (scripts/setup-deps.sh fetches the model)";
  }
  Detector m_detector;
};

TEST_F(NeuralFaceDetectorModel, FindsThePhotographsFaceWithItsEyesAndMouthWhereTheyAre) {
  // The photograph as it is, centred on the working image at its own size (cropped).
  cv::Mat work(360, 480, CV_8UC3, cv::Scalar::all(0));
  test::DrawFace(work, cv::Point2f(240.f, 180.f), 0.f);
  const std::vector<FaceDetection> faces = m_detector.Detect(work);
  ASSERT_EQ(faces.size(), 1u);
  const FaceDetection& face = faces[0];
  // The photograph's landmarks, moved by (240 − 223.5, 180 − 114.5).
  const cv::Point2f shift(240.f - test::kPhotoFaceX, 180.f - test::kPhotoFaceY);
  const auto near = [&](cv::Point2f found, cv::Point2f photo, float tolerance) {
    EXPECT_LT(cv::norm(found - (photo + shift)), tolerance) << found << " vs " << photo + shift;
  };
  near(face.keypoints[kKeypointRightEye], cv::Point2f(203.5f, 101.f), 6.f);  // on the picture's left
  near(face.keypoints[kKeypointLeftEye], cv::Point2f(246.5f, 103.5f), 6.f);
  near(face.keypoints[kKeypointMouth], cv::Point2f(222.f, 141.f), 8.f);
  EXPECT_NEAR(face.box.width, test::kPhotoFaceSide, 15.f);
  EXPECT_GT(face.score, 0.7f);
}

TEST_F(NeuralFaceDetectorModel, FindsNothingWithoutAFaceNorOnTheDistractors) {
  EXPECT_TRUE(m_detector.Detect(cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(0))).empty());
  EXPECT_TRUE(m_detector.Detect(test::ClipBackground()).empty());
  EXPECT_TRUE(m_detector.Detect(cv::Mat()).empty());
  EXPECT_TRUE(m_detector.Detect(cv::Mat(360, 480, CV_8UC1, cv::Scalar::all(0))).empty());
}

TEST_F(NeuralFaceDetectorModel, FindsSeveralFacesLargestFirst) {
  cv::Mat work = test::ClipBackground();
  test::DrawFace(work, cv::Point2f(120.f, 190.f), 0.f, 0.8f);
  test::DrawFace(work, cv::Point2f(340.f, 170.f), 0.f, 1.1f);
  const std::vector<FaceDetection> faces = m_detector.Detect(work);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_NEAR(faces[0].box.x + faces[0].box.width / 2, 340.f, 20.f);
  EXPECT_NEAR(faces[1].box.x + faces[1].box.width / 2, 120.f, 20.f);
}

TEST(NeuralFaceDetectorLoad, AMissingOrForeignFileIsRefusedWithItsReason) {
  Detector detector;
  std::string reason;
  EXPECT_FALSE(detector.Load("no-such-model.onnx", &reason));
  EXPECT_EQ(reason, "face model not found: no-such-model.onnx");
  EXPECT_FALSE(detector.IsLoaded());
  test::CTempFolder folder;
  const std::string junk = folder.File("junk.onnx");
  std::ofstream(junk) << "not a network";
  EXPECT_FALSE(detector.Load(junk, &reason));
  EXPECT_EQ(reason, "face model unreadable: " + junk);
  EXPECT_TRUE(detector.Detect(test::ClipBackground()).empty());
}

}  // namespace
}  // namespace vidorra
