#pragma once
// Test clips of a face moving over a still background, with the truth of every frame, and the
// measure of a flat-coloured test mask drawn on them. The face is the astronaut photograph's,
// cut out with a soft oval edge and moved, turned and taken out of the picture; the background
// is a wall with two things a tracker of the face's colours goes for: a skin-coloured patch and
// a red-and-white striped one (a flag). Every pixel is the same on every run.

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "effects/EffectFile.h"
#include "tests/effects/EffectTestSupport.h"

namespace vidorra::test {

inline constexpr int kClipWidth = 480;
inline constexpr int kClipHeight = 360;
inline constexpr double kClipFps = 20.0;

// The face of the astronaut photograph (512 × 512), annotated by hand: the centre and side of
// the face rectangle the face effects are drawn for (the square from the brow to below the
// mouth), and the head's roll (the line between the pupils, degrees, clockwise positive).
inline constexpr float kPhotoFaceX = 223.5f;
inline constexpr float kPhotoFaceY = 114.5f;
inline constexpr float kPhotoFaceSide = 98.f;
inline constexpr float kPhotoRoll = 3.f;

struct FaceTruth {
  bool visible = false;  // some of the face square lies in the picture
  bool inside = false;   // all of it does
  cv::Point2f centre;
  float width = 0.f;
  float roll = 0.f;
};

struct FaceClip {
  std::string name;
  std::vector<cv::Mat> frames;  // CV_8UC3, kClipWidth × kClipHeight
  std::vector<FaceTruth> truth;
};

// The still background.
inline cv::Mat ClipBackground() {
  cv::Mat wall(kClipHeight, kClipWidth, CV_8UC3);
  for (int y = 0; y < kClipHeight; ++y) {
    for (int x = 0; x < kClipWidth; ++x) {
      // A pale wall with a gentle light fall-off and a faint weave, so that it has some texture.
      const int base = 150 + (x * 40) / kClipWidth - (y * 30) / kClipHeight + ((x / 6 + y / 6) % 2) * 6;
      wall.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(base + 10), static_cast<uint8_t>(base + 5),
                                           static_cast<uint8_t>(base));
    }
  }
  // A skin-coloured patch on the left (a bare arm, a wooden door: the face's hues).
  cv::ellipse(wall, cv::Point(55, 250), cv::Size(45, 70), 0, 0, 360, cv::Scalar(120, 160, 215), cv::FILLED,
              cv::LINE_AA);
  // A red-and-white striped patch on the right (a flag).
  const cv::Rect flag(395, 30, 80, 96);
  for (int stripe = 0; stripe < 8; ++stripe) {
    const cv::Scalar colour = stripe % 2 == 0 ? cv::Scalar(40, 30, 200) : cv::Scalar(245, 245, 245);
    wall(cv::Rect(flag.x, flag.y + stripe * 12, flag.width, 12)).setTo(colour);
  }
  return wall;
}

// The photograph with an alpha channel: an oval around the head, its edge softened.
inline cv::Mat FaceCard() {
  static const cv::Mat card = [] {
    const cv::Mat photo = cv::imread(std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
    if (photo.empty()) return cv::Mat();
    cv::Mat alpha = cv::Mat::zeros(photo.size(), CV_8UC1);
    cv::ellipse(alpha, cv::Point(225, 120), cv::Size(78, 100), 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(alpha, alpha, cv::Size(9, 9), 3.0);
    cv::Mat bgra;
    cv::merge(std::vector<cv::Mat>{photo, alpha}, bgra);
    return bgra;
  }();
  return card;
}

// The truth of a face drawn with the photograph's face centre at centre, turned by turn degrees
// and scaled by scale, in a picture of size.
inline FaceTruth TruthOf(cv::Point2f centre, float turn, float scale = 1.f, cv::Size size = {kClipWidth, kClipHeight}) {
  FaceTruth truth;
  truth.centre = centre;
  truth.width = kPhotoFaceSide * scale;
  truth.roll = kPhotoRoll + turn;
  const cv::Rect2f square(centre.x - truth.width / 2.f, centre.y - truth.width / 2.f, truth.width, truth.width);
  const cv::Rect2f picture(0.f, 0.f, static_cast<float>(size.width), static_cast<float>(size.height));
  truth.visible = (square & picture).area() > 0.f;
  truth.inside = (square & picture).area() >= square.area() - 1e-3f;
  return truth;
}

// Draws the face as TruthOf describes onto frame (CV_8UC3).
inline void DrawFace(cv::Mat& frame, cv::Point2f centre, float turn, float scale = 1.f) {
  const cv::Mat card = FaceCard();
  if (card.empty()) return;
  // Photo point p lands at R(turn) · scale · (p − face) + centre.
  const double radians = turn * CV_PI / 180.0;
  const double c = std::cos(radians) * scale;
  const double s = std::sin(radians) * scale;
  const double tx = centre.x - (c * kPhotoFaceX - s * kPhotoFaceY);
  const double ty = centre.y - (s * kPhotoFaceX + c * kPhotoFaceY);
  // Only the part of the frame the card can reach is warped and blended.
  std::vector<cv::Point2f> corners;
  for (const cv::Point2f p : {cv::Point2f(0, 0), cv::Point2f(card.cols, 0), cv::Point2f(0, card.rows),
                              cv::Point2f(card.cols, card.rows)}) {
    corners.emplace_back(static_cast<float>(c * p.x - s * p.y + tx), static_cast<float>(s * p.x + c * p.y + ty));
  }
  const cv::Rect reach = (cv::boundingRect(corners) + cv::Size(2, 2)) & cv::Rect(0, 0, frame.cols, frame.rows);
  if (reach.empty()) return;
  const cv::Matx23d forward(c, -s, tx - reach.x, s, c, ty - reach.y);
  cv::Mat warped;
  cv::warpAffine(card, warped, forward, reach.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  for (int y = 0; y < reach.height; ++y) {
    const cv::Vec4b* w = warped.ptr<cv::Vec4b>(y);
    cv::Vec3b* f = frame.ptr<cv::Vec3b>(reach.y + y) + reach.x;
    for (int x = 0; x < reach.width; ++x) {
      const int a = w[x][3];
      if (a == 0) continue;
      for (int k = 0; k < 3; ++k) f[x][k] = static_cast<uint8_t>((f[x][k] * (255 - a) + w[x][k] * a + 127) / 255);
    }
  }
}

// A little sensor noise: one of a few fixed patterns, by frame number.
inline void AddNoise(cv::Mat& frame, int frameNumber) {
  static const std::vector<cv::Mat> patterns = [] {
    std::vector<cv::Mat> made;
    cv::RNG rng(0x5eed);
    for (int k = 0; k < 7; ++k) {
      cv::Mat noise(kClipHeight, kClipWidth, CV_16SC3);
      rng.fill(noise, cv::RNG::NORMAL, 0, 2.0);
      made.push_back(noise);
    }
    return made;
  }();
  const cv::Mat& noise = patterns[static_cast<size_t>(frameNumber) % patterns.size()];
  if (noise.size() != frame.size()) return;
  cv::Mat wide;
  frame.convertTo(wide, CV_16SC3);
  wide += noise;
  wide.convertTo(frame, CV_8UC3);
}

// One clip: place(frame index) gives the face's centre and turn (no face when visible is false).
template <typename Place>
FaceClip MakeClip(const std::string& name, int frames, Place place) {
  const cv::Mat background = ClipBackground();
  FaceClip clip;
  clip.name = name;
  for (int i = 0; i < frames; ++i) {
    cv::Mat frame = background.clone();
    bool face = true;
    cv::Point2f centre;
    float turn = 0.f;
    place(i, face, centre, turn);
    FaceTruth truth;
    if (face) {
      DrawFace(frame, centre, turn);
      truth = TruthOf(centre, turn);
    }
    AddNoise(frame, i);
    clip.frames.push_back(frame);
    clip.truth.push_back(truth);
  }
  return clip;
}

// Position along a back-and-forth path between a and b at speed pixels a second.
inline float BackAndForth(int frame, float a, float b, float speed) {
  const float travelled = static_cast<float>(frame) * speed / static_cast<float>(kClipFps);
  const float length = b - a;
  const float phase = std::fmod(travelled, 2.f * length);
  return a + (phase <= length ? phase : 2.f * length - phase);
}

// The clips: a pan at 40 px/s, back and forth at 150 px/s, a head rolling ±20° while it drifts,
// a face leaving the picture for a second at 150 px/s and coming back, and no face at all.
inline std::vector<FaceClip> MakeFaceClips() {
  std::vector<FaceClip> clips;
  clips.push_back(MakeClip("pan 40 px/s", 80, [](int i, bool&, cv::Point2f& c, float&) {
    c = cv::Point2f(BackAndForth(i, 150.f, 290.f, 40.f), 175.f);
  }));
  clips.push_back(MakeClip("pan 150 px/s", 60, [](int i, bool&, cv::Point2f& c, float&) {
    c = cv::Point2f(BackAndForth(i, 125.f, 345.f, 150.f), 180.f);
  }));
  clips.push_back(MakeClip("roll ±20°", 60, [](int i, bool&, cv::Point2f& c, float& turn) {
    const float t = static_cast<float>(i) / static_cast<float>(kClipFps);
    c = cv::Point2f(220.f + 10.f * t, 175.f);
    turn = 20.f * std::sin(2.f * static_cast<float>(CV_PI) * t / 2.f);
  }));
  clips.push_back(MakeClip("leave and return", 100, [](int i, bool&, cv::Point2f& c, float&) {
    // Still for 10 frames, out to the right at 7.5 px a frame, 11 frames parked outside (the
    // face is out of the picture for 20 frames, a second, in all), back, still again.
    constexpr float kStart = 300.f, kOut = 560.f, kStep = 7.5f;
    constexpr int kStill = 10, kParked = 11;
    const int travel = static_cast<int>(std::ceil((kOut - kStart) / kStep));
    const int back = kStill + travel + kParked;
    float x = kStart;
    if (i >= kStill && i < back) x = std::min(kOut, kStart + kStep * static_cast<float>(i - kStill + 1));
    if (i >= back) x = std::max(kStart, kOut - kStep * static_cast<float>(i - back + 1));
    c = cv::Point2f(x, 180.f);
  }));
  clips.push_back(MakeClip("no face", 15, [](int, bool& face, cv::Point2f&, float&) { face = false; }));
  return clips;
}

// The flat-coloured test mask: a face effect (anchor mode 0, the face rectangle) whose picture
// is transparent but for a magenta band across its middle third, so the drawn band shows the
// face rectangle's centre (the band's centre) and the roll (the band's direction).
inline const cv::Vec3b kMaskColour(255, 0, 255);
inline cv::Mat TestMaskPicture() {
  cv::Mat bgra(90, 90, CV_8UC4, cv::Scalar::all(0));
  bgra(cv::Rect(0, 30, 90, 30)).setTo(cv::Scalar(kMaskColour[0], kMaskColour[1], kMaskColour[2], 255));
  return bgra;
}
inline EffectDescriptor TestMaskDescriptor() {
  EffectDescriptor d;
  d.nPackageType = 0;
  d.nAnchorMode = 0;
  d.nFrameCount = 1;
  d.aFrameDurations = {1000};
  d.nWidth = 90;
  d.nHeight = 90;
  return d;
}

// Writes the test mask's package to path; false when it cannot be written.
inline bool WriteTestMask(const std::string& path) {
  return WritePackage(path, TestMaskDescriptor(), PngOf(TestMaskPicture()));
}

// What one frame shows of the face effect: whether it is drawn, and where and how turned.
struct FaceReading {
  bool drawn = false;
  bool measurable = false;  // drawn whole (not cut by the picture's edge)
  cv::Point2f centre;
  float roll = 0.f;  // degrees, clockwise positive, within ±90
};

// A mask counts as drawn from this many pixels on.
inline constexpr int kMaskDrawnPixels = 30;

// Reads the test mask off a rendered frame: the centre of its band's pixels and the band's
// direction from their second moments.
inline FaceReading ReadMask(const cv::Mat& frame, int* pixels = nullptr) {
  FaceReading reading;
  int count = 0;
  bool touchesEdge = false;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int y = 0; y < frame.rows; ++y) {
    const cv::Vec3b* p = frame.ptr<cv::Vec3b>(y);
    for (int x = 0; x < frame.cols; ++x) {
      // Fully covered pixels only: the blended edge belongs half to the picture below.
      if (p[x][0] < 215 || p[x][1] > 40 || p[x][2] < 215) continue;
      ++count;
      sx += x;
      sy += y;
      sxx += static_cast<double>(x) * x;
      syy += static_cast<double>(y) * y;
      sxy += static_cast<double>(x) * y;
      if (x == 0 || y == 0 || x == frame.cols - 1 || y == frame.rows - 1) touchesEdge = true;
    }
  }
  if (pixels != nullptr) *pixels = count;
  reading.drawn = count >= kMaskDrawnPixels;
  if (count == 0) return reading;
  const double n = count;
  const double mx = sx / n, my = sy / n;
  const double mxx = sxx / n - mx * mx, myy = syy / n - my * my, mxy = sxy / n - mx * my;
  reading.centre = cv::Point2f(static_cast<float>(mx), static_cast<float>(my));
  reading.roll = static_cast<float>(0.5 * std::atan2(2.0 * mxy, mxx - myy) * 180.0 / CV_PI);
  reading.measurable = reading.drawn && !touchesEdge;
  return reading;
}

struct ClipFigures {
  int measured = 0;             // frames whose centre and roll were measured
  double centreP95 = 0.0;       // centre error at the 95th percentile, in face widths
  double centreMax = 0.0;
  double rollP95 = 0.0;         // roll error at the 95th percentile, degrees
  double drawnShare = 1.0;      // share of the frames with the face in view that have the mask
  int goneAfter = 0;            // frames the mask stayed after the face left the picture
  int backAfter = 0;            // frames the mask took to come back once the face was in again
  long long strayPixels = 0;    // mask pixels in frames without a face
};

inline double Percentile95(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

// The figures of one clip from what each frame shows (readings) and, for the stray pixels,
// the count of mask pixels in each frame (may be empty). The first kWarmUp frames (the first
// detection) and the frames just after a return (counted in backAfter) do not count in
// drawnShare.
inline ClipFigures Evaluate(const FaceClip& clip, const std::vector<FaceReading>& readings,
                            const std::vector<int>& maskPixels = {}) {
  constexpr int kWarmUp = 3;
  constexpr int kReturnGrace = 5;
  ClipFigures figures;
  std::vector<double> centre, roll;
  int inView = 0, drawn = 0;
  int outSince = -1, lastOut = -1000;
  bool waitingForReturn = false;
  int returnedAt = -1;
  const size_t count = std::min(clip.truth.size(), readings.size());
  for (size_t i = 0; i < count; ++i) {
    const int frame = static_cast<int>(i);
    const FaceTruth& t = clip.truth[i];
    const FaceReading& r = readings[i];
    if (!t.visible) {
      if (i < maskPixels.size()) figures.strayPixels += maskPixels[i];
      if (outSince < 0) outSince = frame;
      if (r.drawn) figures.goneAfter = std::max(figures.goneAfter, frame - outSince + 1);
      lastOut = frame;
      waitingForReturn = true;
      continue;
    }
    outSince = -1;
    if (!t.inside) continue;
    if (waitingForReturn) {
      if (returnedAt < 0) returnedAt = frame;
      figures.backAfter = frame - returnedAt + (r.drawn ? 0 : 1);
      if (r.drawn) waitingForReturn = false;
    }
    if (frame >= kWarmUp && frame > lastOut + 1 && (returnedAt < 0 || frame >= returnedAt + kReturnGrace)) {
      ++inView;
      if (r.drawn) ++drawn;
    }
    if (!r.measurable) continue;
    ++figures.measured;
    centre.push_back(cv::norm(r.centre - t.centre) / t.width);
    double error = std::fabs(r.roll - t.roll);
    if (error > 90.0) error = 180.0 - error;
    roll.push_back(error);
  }
  figures.centreP95 = Percentile95(centre);
  figures.centreMax = centre.empty() ? 0.0 : *std::max_element(centre.begin(), centre.end());
  figures.rollP95 = Percentile95(roll);
  figures.drawnShare = inView > 0 ? static_cast<double>(drawn) / inView : 1.0;
  return figures;
}

// The figures of one clip from its frames as rendered with the test mask.
inline ClipFigures EvaluateRendered(const FaceClip& clip, const std::vector<cv::Mat>& rendered) {
  std::vector<FaceReading> readings;
  std::vector<int> pixels;
  for (const cv::Mat& frame : rendered) {
    int count = 0;
    readings.push_back(ReadMask(frame, &count));
    pixels.push_back(count);
  }
  return Evaluate(clip, readings, pixels);
}

inline std::string Describe(const ClipFigures& f) {
  char text[256];
  std::snprintf(text, sizeof text,
                "centre p95 %.3f max %.3f face widths, roll p95 %.1f°, mask on %.0f %% of frames in view, "
                "gone after %d frames, back after %d frames, %lld stray mask pixels (%d frames measured)",
                f.centreP95, f.centreMax, f.rollP95, 100.0 * f.drawnShare, f.goneAfter, f.backAfter, f.strayPixels,
                f.measured);
  return text;
}

}  // namespace vidorra::test
