#include "effects/manager/FaceTracker.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <immintrin.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vidorra {

namespace {

constexpr const char* kSystemCascadeFolder = "/usr/share/opencv4/haarcascades/";

// Hue plane 0 into kHueBins bins over [0, 180).
constexpr int kHueChannels[] = {0};
constexpr int kHistSize[] = {CFaceTracker::kHueBins};
constexpr float kHueRange[] = {0.f, 180.f};

// The in-band back-projection of 16 pixels at a time, as BackProjectInBand; returns how many
// pixels it did (a multiple of 16). The table lookup takes 16 bytes of the table per pshufb:
// for block k, hue − 16k is below 16 only for the hues of that block, and adding 0x70 with
// saturation sets the top bit (pshufb then gives 0) for every other hue.
__attribute__((target("avx2"))) int BackProjectRowAvx2(const uint8_t* p, uint8_t* out, int count,
                                                      const std::array<uint8_t, 256>& table) {
  // Bytes 0, 3, 6, … of 48: taken from the three 16-byte loads with channel offset c.
  const auto picks = [](int channel, int part) {
    alignas(16) int8_t bytes[16];
    for (int j = 0; j < 16; ++j) {
      const int source = 3 * j + channel - 16 * part;
      bytes[j] = static_cast<int8_t>(source >= 0 && source < 16 ? source : -1);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
  };
  __m128i pick[3][3];
  for (int c = 0; c < 3; ++c)
    for (int part = 0; part < 3; ++part) pick[c][part] = picks(c, part);
  __m128i blocks[16];
  for (int k = 0; k < 16; ++k) blocks[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * k));
  const __m128i minSaturation = _mm_set1_epi8(static_cast<char>(CFaceTracker::kMinSaturation));
  const __m128i bandWidth = _mm_set1_epi8(static_cast<char>(CFaceTracker::kMaxSaturation - CFaceTracker::kMinSaturation));
  const __m128i minValue = _mm_set1_epi8(static_cast<char>(CFaceTracker::kMinValue));
  const __m128i sixteen = _mm_set1_epi8(16);
  const __m128i topOff = _mm_set1_epi8(0x70);
  int x = 0;
  for (; x + 16 <= count; x += 16, p += 48) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i channel[3];
    for (int c = 0; c < 3; ++c) {
      channel[c] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a0, pick[c][0]), _mm_shuffle_epi8(a1, pick[c][1])),
                                _mm_shuffle_epi8(a2, pick[c][2]));
    }
    // Saturation − 25 ≤ 174 unsigned (below 25 wraps above it) and value ≥ 75.
    const __m128i s = _mm_sub_epi8(channel[1], minSaturation);
    const __m128i inBand = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(s, bandWidth), s),
                                         _mm_cmpeq_epi8(_mm_max_epu8(channel[2], minValue), channel[2]));
    __m128i index = channel[0];
    __m128i value = _mm_setzero_si128();
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k, index = _mm_sub_epi8(index, sixteen)) {
      value = _mm_or_si128(value, _mm_shuffle_epi8(blocks[k], _mm_adds_epu8(index, topOff)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(value, inBand));
  }
  return x;
}

}  // namespace

CFaceTracker::CFaceTracker(int workWidth, int workHeight)
    : m_workSize(workWidth > 0 && workHeight > 0 ? cv::Size(workWidth, workHeight) : cv::Size()),
      m_nFramesSinceDetection(kRedetectInterval + 1),
      m_nRedetectInterval(kRedetectInterval) {
  if (m_workSize.empty()) {
    // Without a working size there are no images to work in: the schedule still counts.
    m_nRedetectInterval = 100;
    m_nFramesSinceDetection = m_nRedetectInterval + 1;
    return;
  }
  m_gray.create(m_workSize, CV_8UC1);
  m_hsv.create(m_workSize, CV_8UC3);
  m_hue.create(m_workSize, CV_8UC1);
  m_mask.create(m_workSize, CV_8UC1);
  m_back.create(m_workSize, CV_8UC1);
  m_hist = cv::Mat::zeros(kHueBins, 1, CV_32F);
}

CFaceTracker::~CFaceTracker() = default;

void CFaceTracker::SetDetectionWorker(std::unique_ptr<CFaceDetectionWorker> worker,
                                      const IMillisecondClock& clock) {
  m_pWorker = std::move(worker);
  m_pClock = &clock;
  m_bDetectionAsked = false;
  m_nMisses = 0;
}

bool CFaceTracker::LoadCascade(const std::string& fileName) {
  m_cascade = cv::CascadeClassifier();
  m_bCascadeLoaded = false;
  if (fileName.empty()) return false;

  std::vector<std::filesystem::path> candidates = RunFileCandidates(fileName);
  if (fileName.find('/') == std::string::npos) candidates.emplace_back(std::string(kSystemCascadeFolder) + fileName);
  // An unreadable file does not stop the search: a later place may hold a good copy.
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) continue;
    try {
      if (m_cascade.load(candidate.string()) && !m_cascade.empty()) {
        m_bCascadeLoaded = true;
        return true;
      }
    } catch (const cv::Exception&) {
    }
    m_cascade = cv::CascadeClassifier();
  }
  return false;
}

bool CFaceTracker::Step(const cv::Mat& frame) {
  if (m_pWorker) return StepWithWorker(frame);
  if (m_nFramesSinceDetection > m_nRedetectInterval) {
    if (!DetectFace(frame)) return false;  // the next frame detects again
    m_nFramesSinceDetection = 0;
    return true;
  }
  ++m_nFramesSinceDetection;
  if (TrackFace(frame)) return true;
  m_faceRect = cv::Rect();
  m_nFramesSinceDetection = m_nRedetectInterval + 1;
  return false;
}

void CFaceTracker::GetFaces(std::vector<FoundFace>& faces) const {
  faces.clear();
  if (!m_faceRect.empty()) faces.push_back({m_faceRect, 0.f});
}

bool CFaceTracker::StepWithWorker(const cv::Mat& frame) {
  // A finished detection is applied first; this frame is its detection frame, so no tracking.
  if (m_bDetectionAsked && m_pWorker->TakeResult(m_result)) {
    m_bDetectionAsked = false;
    ++m_nDetectionRuns;
    const bool found = AcceptDetection(m_result.image, m_result.face, frame);
    m_nFramesSinceDetection = found ? 0 : m_nRedetectInterval + 1;
    if (found) {
      m_nMisses = 0;
      return true;
    }
    ++m_nMisses;
    m_nLastMissMs = m_pClock->NowMs();
  }
  // Due, and past the pause after a miss: hand this frame over (one detection at a time) and
  // meanwhile track the face held.
  if (m_nFramesSinceDetection > m_nRedetectInterval && !m_bDetectionAsked &&
      m_pClock->NowMs() - m_nLastMissMs >= MissPauseMs(m_nMisses)) {
    m_bDetectionAsked = m_pWorker->Submit(frame);
  }
  if (m_faceRect.empty()) return false;
  if (m_nFramesSinceDetection <= m_nRedetectInterval) ++m_nFramesSinceDetection;
  if (TrackFace(frame)) return true;
  m_faceRect = cv::Rect();
  m_nFramesSinceDetection = m_nRedetectInterval + 1;
  return false;
}

cv::Rect CFaceTracker::PickLargest(const std::vector<cv::Rect>& faces) {
  cv::Rect largest;
  bool any = false;
  for (const cv::Rect& face : faces) {
    if (!any || face.area() > largest.area()) largest = face;
    any = true;
  }
  return largest;
}

cv::Rect CFaceTracker::FilterDetection(const cv::Rect& old, const cv::Rect& detected,
                                       cv::Rect& largest) {
  cv::Rect face = detected;
  // Jitter: keep the old face (its size too) unless the new one moved in both directions.
  if (std::abs(face.y - old.y) <= kJitter || std::abs(face.x - old.x) <= kJitter) face = old;
  if (face.area() > largest.area()) largest = face;
  if (kSmallFaceRatio * face.area() < largest.area()) face = cv::Rect();
  return face;
}

bool CFaceTracker::IsWorkingFrame(const cv::Mat& frame) const {
  return !m_workSize.empty() && frame.type() == CV_8UC3 && frame.size() == m_workSize;
}

void CFaceTracker::ConvertToHue(const cv::Mat& frame) {
  cv::cvtColor(frame, m_hsv, cv::COLOR_BGR2HSV);
  // Hue is free; saturation 25..199 and value 75..255 keep pixels with a usable hue.
  cv::inRange(m_hsv, cv::Scalar(0, kMinSaturation, kMinValue),
              cv::Scalar(255, kMaxSaturation, 255), m_mask);
  cv::extractChannel(m_hsv, m_hue, 0);
}

bool CFaceTracker::DetectFace(const cv::Mat& frame) {
  ++m_nDetectionRuns;
  return AcceptDetection(frame, FindFace(frame), frame);
}

cv::Rect CFaceTracker::FindFace(const cv::Mat& frame) {
  if (!m_bCascadeLoaded || !IsWorkingFrame(frame)) return cv::Rect();
  m_faces.clear();
  try {
    cv::cvtColor(frame, m_gray, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(m_gray, m_gray);
    m_cascade.detectMultiScale(m_gray, m_faces, kScaleFactor, kMinNeighbours, 0,
                               cv::Size(kMinFaceSize, kMinFaceSize));
  } catch (const cv::Exception&) {
    m_faces.clear();
  }
  return PickLargest(m_faces);
}

bool CFaceTracker::AcceptDetection(const cv::Mat& detectionImage, const cv::Rect& detected,
                                   const cv::Mat& frame) {
  bool found = false;
  if (!detected.empty()) {
    m_faceRect = FilterDetection(m_faceRect, detected, m_largestFaceRect);
    found = m_faceRect.width >= 1 && m_faceRect.height >= 1;
  }
  const cv::Mat& picture = m_faceRect == detected ? detectionImage : frame;
  if (!found || !CaptureHistogram(picture, m_faceRect)) {
    m_faceRect = cv::Rect();
    return false;
  }
  return true;
}

bool CFaceTracker::CaptureHistogram(const cv::Mat& frame, const cv::Rect& face) {
  if (!IsWorkingFrame(frame)) return false;
  const cv::Rect roi = face & cv::Rect(cv::Point(), m_workSize);
  if (roi.empty()) return false;
  bool captured = true;
  try {
    ConvertToHue(frame);
    const cv::Mat hueRoi = m_hue(roi);
    const cv::Mat maskRoi = m_mask(roi);
    const float* ranges[] = {kHueRange};
    cv::calcHist(&hueRoi, 1, kHueChannels, maskRoi, m_hist, 1, kHistSize, ranges);
    double highest = 0;
    cv::minMaxLoc(m_hist, nullptr, &highest);
    m_hist.convertTo(m_hist, -1, highest != 0 ? 255.0 / highest : 0.0, 0.0);
  } catch (const cv::Exception&) {
    captured = false;
  }
  m_backTable = BackProjectionTable(m_hist);  // whatever the histogram holds now
  return captured;
}

std::array<uint8_t, 256> CFaceTracker::BackProjectionTable(const cv::Mat& hist) {
  std::array<uint8_t, 256> table{};
  // calcBackProject itself on every hue byte: its binning and rounding, by construction.
  cv::Mat hues(1, 256, CV_8UC1);
  for (int h = 0; h < 256; ++h) hues.at<uint8_t>(0, h) = static_cast<uint8_t>(h);
  try {
    cv::Mat values;
    const float* ranges[] = {kHueRange};
    cv::calcBackProject(&hues, 1, kHueChannels, hist, values, ranges);
    for (int h = 0; h < 256; ++h) table[static_cast<size_t>(h)] = values.at<uint8_t>(0, h);
  } catch (const cv::Exception&) {
    table.fill(0);
  }
  return table;
}

void CFaceTracker::BackProjectInBand(const cv::Mat& hsv, const std::array<uint8_t, 256>& table, cv::Mat& back,
                                     bool vector) {
  back.create(hsv.size(), CV_8UC1);
  static const bool avx2 = __builtin_cpu_supports("avx2");
  for (int y = 0; y < hsv.rows; ++y) {
    const uint8_t* p = hsv.ptr<uint8_t>(y);
    uint8_t* out = back.ptr<uint8_t>(y);
    const int done = vector && avx2 ? BackProjectRowAvx2(p, out, hsv.cols, table) : 0;
    p += 3 * static_cast<size_t>(done);
    // Without branches: the band test is as good as random on a camera picture.
    for (int x = done; x < hsv.cols; ++x, p += 3) {
      const unsigned inBand = (static_cast<unsigned>(p[1] - kMinSaturation) <= kMaxSaturation - kMinSaturation) &
                              (p[2] >= kMinValue);
      out[x] = static_cast<uint8_t>(table[p[0]] & (0u - inBand));
    }
  }
}

bool CFaceTracker::TrackFace(const cv::Mat& frame) {
  ++m_nTrackingRuns;
  if (!IsWorkingFrame(frame)) return false;
  const cv::Rect face = m_faceRect;
  // A window touching the border ends tracking; the next detection finds the face again.
  if (face.width < 1 || face.height < 1 || face.x <= 0 || face.y <= 0 ||
      face.x + face.width >= frame.cols || face.y + face.height >= frame.rows) {
    return false;
  }
  try {
    cv::cvtColor(frame, m_hsv, cv::COLOR_BGR2HSV);
    BackProjectInBand(m_hsv, m_backTable, m_back);
    cv::Rect window = face;
    const cv::RotatedRect box = cv::CamShift(
        m_back, window,
        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, kTrackIterations,
                         kTrackEpsilon));
    // No back-projected mass near the window: CamShift returns an empty box and a window
    // merely widened around the old one. The face stays where it was.
    if (box.size.area() <= 0 && box.center == cv::Point2f()) return true;
    // Only the position follows, and only when it moved in both directions.
    if (std::abs(face.y - window.y) > kJitter && std::abs(face.x - window.x) > kJitter) {
      m_faceRect.x = window.x;
      m_faceRect.y = window.y;
    }
  } catch (const cv::Exception&) {
    return false;
  }
  return true;
}

}  // namespace vidorra
