#pragma once
// CNeuralFaceDetector finds faces with the short-range face detection network of MediaPipe
// (BlazeFace, 128 × 128 input, ONNX) on OpenCV's DNN module: the working image is letterboxed
// into the square input (RGB, −1 to 1, laid out N H W C), the network scores 896 anchors (512
// on a 16 × 16 grid, 384 on an 8 × 8 grid) and gives each a box and six keypoints relative to
// it; the boxes above the score threshold are merged by weighted non-maximum suppression and
// mapped back to the working image.
//
// Threads: one thread at a time (the frame thread, or the detection worker once handed over).

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <string>
#include <vector>

#include "effects/manager/FaceFinder.h"

namespace vidorra {

class CNeuralFaceDetector final : public IFaceDetector {
 public:
  // The network's input side and its anchors.
  static constexpr int kInputSide = 128;
  static constexpr int kAnchorCount = 896;
  // Box and keypoint values per anchor: centre x, y, width, height, then six (x, y) pairs.
  static constexpr int kValuesPerAnchor = 16;
  // Sigmoid score an anchor needs; raw scores are clipped to ±kScoreClip first.
  static constexpr float kMinScore = 0.5f;
  static constexpr float kScoreClip = 100.f;
  // Boxes overlapping the best remaining one by more than this (intersection over union) are
  // merged into it.
  static constexpr float kMergeOverlap = 0.3f;

  // Loads the model (looked up as RunFileCandidates says) and checks that it answers with the
  // expected outputs. False, and nothing found by Detect, when no readable model is found;
  // reason (when given) then says why in a few words.
  bool Load(const std::string& fileName, std::string* reason = nullptr);
  bool IsLoaded() const { return m_bLoaded; }

  std::vector<FaceDetection> Detect(const cv::Mat& image) override;

  // The anchor centres, in [0, 1] of the input square, in the network's output order.
  static const std::vector<cv::Point2f>& Anchors();
  // The anchors scoring at least minScore, decoded into boxes and keypoints in [0, 1] of the
  // input square. scores: kAnchorCount raw scores; values: kAnchorCount × kValuesPerAnchor.
  static std::vector<FaceDetection> Decode(const float* scores, const float* values, float minScore);
  // Best score first: each box takes every remaining box overlapping it by more than overlap
  // (itself included) and becomes their score-weighted mean (box corners and keypoints),
  // keeping its own score.
  static std::vector<FaceDetection> WeightedNonMaxSuppression(std::vector<FaceDetection> detections,
                                                              float overlap);
  // Intersection over union of two boxes; 0 when either has no area.
  static float Overlap(const cv::Rect2f& a, const cv::Rect2f& b);

  // How an image of size is put into the input square: scaled by scale (aspect kept), its
  // top-left corner at offset, the rest black.
  struct Letterbox {
    float scale = 1.f;
    cv::Point2f offset;
    cv::Size scaledSize;
  };
  static Letterbox LetterboxFor(cv::Size image, int side);
  // Maps a detection from [0, 1] of the input square back to pixels of the image.
  static FaceDetection ToImage(const FaceDetection& detection, const Letterbox& letterbox, int side);

 private:
  bool RunNetwork(const cv::Mat& input);  // fills m_scores and m_values

  cv::dnn::Net m_net;
  bool m_bLoaded = false;
  std::vector<std::string> m_outputNames;
  // Work buffers, kept between detections.
  cv::Mat m_square;   // CV_8UC3, the letterboxed picture
  cv::Mat m_rgb;      // CV_8UC3
  cv::Mat m_input;    // CV_32FC3, the network's input
  std::vector<cv::Mat> m_outputs;
  std::vector<float> m_scores;  // kAnchorCount
  std::vector<float> m_values;  // kAnchorCount × kValuesPerAnchor
};

}  // namespace vidorra
