/*
 * Turns a BGR picture into a list of faces, largest first. Load tries the candidate files in turn
 * and keeps the first network that passes a trial run; until then Detect returns nothing. Detect
 * letterboxes the picture, has RunNetwork collect the outputs in anchor order, then passes them
 * through Decode, WeightedNonMaxSuppression and ToImage. Those three are static and work on their
 * arguments alone, while the work buffers are members reused from call to call.
 */
#include "effects/manager/NeuralFaceDetector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <system_error>

namespace vidorra {
namespace {

// The anchor layout of the short-range face detection graph: four layers at strides 8, 16,
// 16 and 16 (layers of one stride share a grid), each with two anchors per cell (aspect ratio
// 1 and the interpolated scale), centred in their cells; every anchor has the fixed size 1, so
// the network's values are offsets from the centre in units of the input side.
constexpr int kStrides[] = {8, 16, 16, 16};
constexpr int kAnchorsPerLayerCell = 2;
constexpr float kAnchorOffset = 0.5f;

// The order must match the network's output, since Decode pairs score i with anchor i. Stride 8
// gives 128 / 8 = 16 cells a side and 16 × 16 × 2 = 512 anchors; the three layers of stride 16
// share an 8 × 8 grid with 6 anchors per cell, 384 more.
std::vector<cv::Point2f> MakeAnchors() {
  std::vector<cv::Point2f> anchors;
  anchors.reserve(CNeuralFaceDetector::kAnchorCount);
  const size_t layers = std::size(kStrides);
  for (size_t layer = 0; layer < layers;) {
    const int stride = kStrides[layer];
    int perCell = 0;
    for (; layer < layers && kStrides[layer] == stride; ++layer) perCell += kAnchorsPerLayerCell;
    const int cells = (CNeuralFaceDetector::kInputSide + stride - 1) / stride;
    for (int y = 0; y < cells; ++y) {
      for (int x = 0; x < cells; ++x) {
        const cv::Point2f centre((static_cast<float>(x) + kAnchorOffset) / static_cast<float>(cells),
                                 (static_cast<float>(y) + kAnchorOffset) / static_cast<float>(cells));
        anchors.insert(anchors.end(), static_cast<size_t>(perCell), centre);
      }
    }
  }
  return anchors;
}

// Two negative sides would multiply to a positive area, so each is checked.
float Area(const cv::Rect2f& r) { return r.width > 0.f && r.height > 0.f ? r.width * r.height : 0.f; }

}  // namespace

const std::vector<cv::Point2f>& CNeuralFaceDetector::Anchors() {
  static const std::vector<cv::Point2f> anchors = MakeAnchors();
  return anchors;
}

bool CNeuralFaceDetector::Load(const std::string& fileName, std::string* reason) {
  // Cleared first, so that a failed reload does not leave the earlier network in use.
  m_bLoaded = false;
  m_net = cv::dnn::Net();
  std::string why = "face model not found: " + fileName;
  for (const std::filesystem::path& candidate : RunFileCandidates(fileName)) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) continue;
    why = "face model unreadable: " + candidate.string();
    try {
      m_net = cv::dnn::readNetFromONNX(candidate.string());
      if (m_net.empty()) continue;
      m_net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
      m_net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
      m_outputNames = m_net.getUnconnectedOutLayersNames();
      // One run on a grey square: the outputs must be the scores and values of every anchor.
      if (RunNetwork(cv::Mat::zeros(kInputSide, kInputSide, CV_32FC3))) {
        m_bLoaded = true;
        if (reason != nullptr) reason->clear();
        return true;
      }
      // Reached only when the trial run ended without an exception; a load or run that throws
      // keeps the unreadable text.
      why = "face model gives unexpected outputs: " + candidate.string();
    } catch (const cv::Exception&) {
    }
    m_net = cv::dnn::Net();
  }
  if (reason != nullptr) *reason = why;
  return false;
}

// Returns false for a wrong input or unexpected outputs; OpenCV's exceptions pass through to Load
// and Detect, which catch them.
bool CNeuralFaceDetector::RunNetwork(const cv::Mat& input) {
  if (!input.isContinuous() || input.type() != CV_32FC3 || input.rows != kInputSide || input.cols != kInputSide) {
    return false;
  }
  const int dims[] = {1, kInputSide, kInputSide, 3};
  // A header over the input's own pixels, not a copy, which is why the input must be continuous.
  const cv::Mat blob(4, dims, CV_32F, const_cast<uint8_t*>(input.data));
  m_net.setInput(blob);
  m_net.forward(m_outputs, m_outputNames);
  // Two heads: the 16 × 16 grid's 512 anchors come first, then the 8 × 8 grid's 384. Each
  // gives a score per anchor and kValuesPerAnchor values per anchor; they are told apart by size.
  constexpr int kFine = 512;
  constexpr int kCoarse = kAnchorCount - kFine;
  // The sizes are 512, 384, 512 × 16 = 8192 and 384 × 16 = 6144, all different, so the order of
  // the outputs does not matter. The pointers lead into m_outputs.
  const cv::Mat* parts[4] = {};  // fine scores, coarse scores, fine values, coarse values
  for (const cv::Mat& output : m_outputs) {
    if (output.depth() != CV_32F || !output.isContinuous()) return false;
    const size_t total = output.total();
    if (total == kFine) parts[0] = &output;
    else if (total == kCoarse) parts[1] = &output;
    else if (total == static_cast<size_t>(kFine) * kValuesPerAnchor) parts[2] = &output;
    else if (total == static_cast<size_t>(kCoarse) * kValuesPerAnchor) parts[3] = &output;
  }
  if (std::find(std::begin(parts), std::end(parts), nullptr) != std::end(parts)) return false;
  m_scores.resize(kAnchorCount);
  m_values.resize(static_cast<size_t>(kAnchorCount) * kValuesPerAnchor);
  // Fine before coarse, as in Anchors: the first coarse score lands at index 512, its values at
  // 512 × 16 = 8192.
  std::copy_n(parts[0]->ptr<float>(), kFine, m_scores.begin());
  std::copy_n(parts[1]->ptr<float>(), kCoarse, m_scores.begin() + kFine);
  std::copy_n(parts[2]->ptr<float>(), kFine * kValuesPerAnchor, m_values.begin());
  std::copy_n(parts[3]->ptr<float>(), kCoarse * kValuesPerAnchor, m_values.begin() + kFine * kValuesPerAnchor);
  return true;
}

std::vector<FaceDetection> CNeuralFaceDetector::Detect(const cv::Mat& image) {
  if (!m_bLoaded || image.empty() || image.type() != CV_8UC3) return {};
  const Letterbox letterbox = LetterboxFor(image.size(), kInputSide);
  try {
    m_square.create(kInputSide, kInputSide, CV_8UC3);
    // The buffer still holds the previous picture, which would otherwise show in the bars.
    m_square.setTo(cv::Scalar::all(0));
    // A view into m_square. It already has the size and type that resize needs, so the pixels are
    // written in place.
    cv::Mat inside = m_square(cv::Rect(cv::Point(cvRound(letterbox.offset.x), cvRound(letterbox.offset.y)),
                                       letterbox.scaledSize));
    cv::resize(image, inside, letterbox.scaledSize, 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(m_square, m_rgb, cv::COLOR_BGR2RGB);
    // Maps 0 to −1 and 255 to 1.
    m_rgb.convertTo(m_input, CV_32FC3, 2.0 / 255.0, -1.0);
    if (!RunNetwork(m_input)) return {};
  } catch (const cv::Exception&) {
    return {};
  }
  std::vector<FaceDetection> faces =
      WeightedNonMaxSuppression(Decode(m_scores.data(), m_values.data(), kMinScore), kMergeOverlap);
  for (FaceDetection& face : faces) face = ToImage(face, letterbox, kInputSide);
  std::stable_sort(faces.begin(), faces.end(),
                   [](const FaceDetection& a, const FaceDetection& b) { return Area(a.box) > Area(b.box); });
  return faces;
}

std::vector<FaceDetection> CNeuralFaceDetector::Decode(const float* scores, const float* values, float minScore) {
  std::vector<FaceDetection> detections;
  const std::vector<cv::Point2f>& anchors = Anchors();
  const float side = static_cast<float>(kInputSide);
  for (int i = 0; i < kAnchorCount; ++i) {
    const float raw = std::clamp(scores[i], -kScoreClip, kScoreClip);
    // A raw 0 gives 1 / (1 + 1) = 0.5, which just reaches kMinScore.
    const float score = 1.f / (1.f + std::exp(-raw));
    // The negated test also drops a NaN score.
    if (!(score >= minScore)) continue;
    const float* v = values + static_cast<size_t>(i) * kValuesPerAnchor;
    const cv::Point2f& anchor = anchors[static_cast<size_t>(i)];
    // With v[0] = 16 and an anchor at 0.03125, the centre is 16 / 128 + 0.03125 = 0.15625.
    const float cx = v[0] / side + anchor.x;
    const float cy = v[1] / side + anchor.y;
    const float w = v[2] / side;
    const float h = v[3] / side;
    FaceDetection detection;
    detection.box = cv::Rect2f(cx - w / 2.f, cy - h / 2.f, w, h);
    for (int k = 0; k < kFaceKeypointCount; ++k) {
      detection.keypoints[static_cast<size_t>(k)] =
          cv::Point2f(v[4 + 2 * k] / side + anchor.x, v[5 + 2 * k] / side + anchor.y);
    }
    detection.score = score;
    detection.hasKeypoints = true;
    detections.push_back(detection);
  }
  return detections;
}

// Two unit squares shifted by half a side share 0.5 of a union of 1.5, so the result is 1/3, just
// enough to merge at kMergeOverlap.
float CNeuralFaceDetector::Overlap(const cv::Rect2f& a, const cv::Rect2f& b) {
  const float areaA = Area(a);
  const float areaB = Area(b);
  if (areaA <= 0.f || areaB <= 0.f) return 0.f;
  const float both = Area(a & b);
  return both / (areaA + areaB - both);
}

std::vector<FaceDetection> CNeuralFaceDetector::WeightedNonMaxSuppression(std::vector<FaceDetection> detections,
                                                                          float overlap) {
  std::stable_sort(detections.begin(), detections.end(),
                   [](const FaceDetection& a, const FaceDetection& b) { return a.score > b.score; });
  std::vector<FaceDetection> merged;
  std::vector<FaceDetection> rest;
  while (!detections.empty()) {
    // Refers into detections, so it must not be used after the swap below.
    const FaceDetection& best = detections.front();
    float total = 0.f;
    float left = 0.f, top = 0.f, right = 0.f, bottom = 0.f;
    std::array<cv::Point2f, kFaceKeypointCount> keypoints{};
    rest.clear();
    // The best box always counts itself, even one without area.
    for (size_t i = 0; i < detections.size(); ++i) {
      const FaceDetection& d = detections[i];
      // Index 0 never goes to rest, so each round shortens the list and the loop ends.
      if (i != 0 && !(Overlap(d.box, best.box) > overlap)) {
        rest.push_back(d);
        continue;
      }
      total += d.score;
      left += d.box.x * d.score;
      top += d.box.y * d.score;
      right += (d.box.x + d.box.width) * d.score;
      bottom += (d.box.y + d.box.height) * d.score;
      for (size_t k = 0; k < keypoints.size(); ++k) keypoints[k] += d.keypoints[k] * d.score;
    }
    FaceDetection mean = best;
    if (total > 0.f) {
      // Edges are averaged, not widths. Left edges 0.1 and 0.2 with scores 0.9 and 0.6 give (0.09
      // + 0.12) / 1.5 = 0.14.
      mean.box = cv::Rect2f(left / total, top / total, (right - left) / total, (bottom - top) / total);
      for (size_t k = 0; k < keypoints.size(); ++k) mean.keypoints[k] = keypoints[k] / total;
    }
    merged.push_back(mean);
    detections.swap(rest);
  }
  return merged;
}

// For 640 × 360 and side 128 the scale is 0.2, the scaled size 128 × 72 and the offset (0, 28).
CNeuralFaceDetector::Letterbox CNeuralFaceDetector::LetterboxFor(cv::Size image, int side) {
  Letterbox letterbox;
  if (image.width <= 0 || image.height <= 0 || side <= 0) return letterbox;
  const float scale = std::min(static_cast<float>(side) / static_cast<float>(image.width),
                               static_cast<float>(side) / static_cast<float>(image.height));
  // A very thin image would round to no pixels at all: 1000 × 1 scales to a height of 0.128, which
  // is raised to 1.
  letterbox.scaledSize = cv::Size(std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, side),
                                  std::clamp(static_cast<int>(std::lround(image.height * scale)), 1, side));
  // The scale the resize really applies along the long side.
  letterbox.scale = image.width >= image.height
                        ? static_cast<float>(letterbox.scaledSize.width) / static_cast<float>(image.width)
                        : static_cast<float>(letterbox.scaledSize.height) / static_cast<float>(image.height);
  // Whole-number division keeps the offset on a pixel; an odd remainder leaves the extra row or
  // column at the bottom or right.
  letterbox.offset = cv::Point2f(static_cast<float>((side - letterbox.scaledSize.width) / 2),
                                 static_cast<float>((side - letterbox.scaledSize.height) / 2));
  return letterbox;
}

FaceDetection CNeuralFaceDetector::ToImage(const FaceDetection& detection, const Letterbox& letterbox, int side) {
  const float s = static_cast<float>(side);
  // Undoes the letterbox: for 640 × 360, y = 0.5 gives (64 − 28) / 0.2 = 180, the middle row.
  const auto map = [&](cv::Point2f p) { return (p * s - letterbox.offset) / letterbox.scale; };
  FaceDetection mapped = detection;
  const cv::Point2f topLeft = map(detection.box.tl());
  const cv::Point2f bottomRight = map(detection.box.br());
  mapped.box = cv::Rect2f(topLeft, bottomRight);
  for (cv::Point2f& p : mapped.keypoints) p = map(p);
  return mapped;
}

}  // namespace vidorra
