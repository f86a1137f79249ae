#pragma once
// CFaceTracker finds the user's face in the working image and follows it from frame to frame:
// a Haar-cascade detection (which also captures a hue histogram of the face), then a CamShift
// step on the hue back-projection of that histogram on every following frame.
//
// Detection runs inside Step (deterministic: the offline renderer) or, with a detection worker,
// on the worker's thread: Step then hands the working image over when a detection is due, goes
// on tracking the face it holds, and applies the worker's result on the frame it arrives in.
// A result that arrives while a face is held goes through the same filters against the face
// held at that moment (so a face that moved 3 pixels or less keeps its tracked rectangle), and
// the histogram is taken from the picture the kept rectangle belongs to. While detections find
// no face, the worker's detections are spaced out (MissPauseMs), so that a face effect with no
// face in view does not keep a core busy; DetectAtOnce ends the pause.
//
// Threads: the frame thread only (the effect manager calls Step inside ApplyFrame, under its
// own lock); the worker owns its own detector. The tracker takes no lock of its own.

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectClock.h"
#include "effects/manager/FaceDetectionWorker.h"
#include "effects/manager/FaceFinder.h"

namespace vidorra {

// The frontal-face cascade the program ships beside its executable (named by the build).
inline constexpr const char* kFaceCascadeName = VIDORRA_FACE_CASCADE_NAME;

class CFaceTracker final : public IFaceFinder {
 public:
  // Detection parameters.
  static constexpr double kScaleFactor = 1.1;
  static constexpr int kMinNeighbours = 3;
  static constexpr int kMinFaceSize = 15;
  // Saturation and value band of the pixels that feed the hue histogram (inclusive).
  static constexpr int kMinSaturation = 25;
  static constexpr int kMaxSaturation = 199;
  static constexpr int kMinValue = 75;
  static constexpr int kHueBins = 180;
  // CamShift stops after this many iterations or a shift below kTrackEpsilon.
  static constexpr int kTrackIterations = 10;
  static constexpr double kTrackEpsilon = 0.01;
  // A new position is taken only when it moved by more than this in both directions.
  static constexpr int kJitter = 3;
  // A face smaller than 1/kSmallFaceRatio of the largest accepted face counts as no face.
  static constexpr int kSmallFaceRatio = 3;
  // Tracking steps after a detection before the next detection.
  static constexpr int kRedetectInterval = 1000;

  // With a detection worker: the pause after `misses` detections in a row that found no face,
  // before the next one is handed over (none before the first miss; up to 4 a second for the
  // next few, then 2, then 1 a second).
  static constexpr uint32_t MissPauseMs(int misses) {
    return misses <= 0 ? 0 : misses < 4 ? 250 : misses < 8 ? 500 : 1000;
  }

  // Working size of the frames to come. With a zero size the tracker has no images and never
  // finds a face.
  CFaceTracker(int workWidth, int workHeight);
  ~CFaceTracker() override;
  CFaceTracker(const CFaceTracker&) = delete;
  CFaceTracker& operator=(const CFaceTracker&) = delete;

  // Loads the cascade. A bare name is looked up in the current directory, then beside the
  // executable, then in the system's OpenCV cascade folder; a path with a '/' is used as it
  // stands. False (and no cascade, so no face is ever found) when nothing readable is found.
  bool LoadCascade(const std::string& fileName);
  bool HasCascade() const { return m_bCascadeLoaded; }

  // One frame of the schedule: detects when more than RedetectInterval tracking steps have
  // passed since the last detection (or after a failed one), otherwise counts and tracks; a
  // failed tracking step forgets the face and makes the next frame detect.
  // frame: CV_8UC3 (B G R) of the working size. True when a face is known for this frame.
  bool Step(const cv::Mat& frame) override;
  // FaceRect as the one face, never turned; empty while no face is known.
  void GetFaces(std::vector<FoundFace>& faces) const override;

  // From now on Step detects through worker (started; null: inside Step again). clock times the
  // pauses between detections that find no face (borrowed; must outlive the tracker).
  void SetDetectionWorker(std::unique_ptr<CFaceDetectionWorker> worker,
                          const IMillisecondClock& clock = DefaultEffectClock());
  bool HasDetectionWorker() const { return m_pWorker != nullptr; }
  // Ends a pause between detections: a face effect was just loaded, the user expects it on
  // their face now. The next Step that may detect does.
  void DetectAtOnce() override { m_nMisses = 0; }
  // Detections in a row, with the worker, that found no face.
  int Misses() const { return m_nMisses; }

  // Finds the face and captures its hue histogram; true when a face is known afterwards.
  bool DetectFace(const cv::Mat& frame);
  // The cascade's part of a detection: the largest face in frame, empty for none (also for a
  // frame of the wrong size or kind, or without a cascade). Changes no tracking state.
  cv::Rect FindFace(const cv::Mat& frame);
  // Moves FaceRect by one CamShift step; false when tracking cannot run (no face, a face
  // touching the image border, a frame of the wrong size or kind).
  bool TrackFace(const cv::Mat& frame);

  // Rebuilds the hue histogram from the face's pixels inside the saturation and value band,
  // highest bin scaled to 255 (all 0 when no pixel is in the band). False for a frame of
  // the wrong size or kind, or a rectangle outside it.
  bool CaptureHistogram(const cv::Mat& frame, const cv::Rect& face);
  const cv::Mat& HueHistogram() const { return m_hist; }

  // The byte calcBackProject gives each hue byte for hist (kHueBins bins over [0, 180)).
  // All 0 when OpenCV refuses hist.
  static std::array<uint8_t, 256> BackProjectionTable(const cv::Mat& hist);
  // The back-projection TrackFace follows, in one pass: for each pixel of hsv (CV_8UC3, H, S,
  // V), table[H] when S and V lie in the saturation and value band, else 0 (what
  // calcBackProject on the hue plane, masked by the band, gives). back becomes CV_8UC1.
  // With vector false the scalar loop only (tests); otherwise an AVX2 loop where the
  // processor has it, with the same bytes.
  static void BackProjectInBand(const cv::Mat& hsv, const std::array<uint8_t, 256>& table, cv::Mat& back,
                                bool vector = true);

  // The detection filters. old: the face known before; detected: the largest new rectangle;
  // largest: the largest face accepted so far, raised here. Returns the new face, or an
  // empty rectangle when the detection is too small.
  static cv::Rect FilterDetection(const cv::Rect& old, const cv::Rect& detected,
                                  cv::Rect& largest);
  // The rectangle of largest area; the first one among equal areas; empty for none.
  static cv::Rect PickLargest(const std::vector<cv::Rect>& faces);

  cv::Rect FaceRect() const { return m_faceRect; }
  cv::Rect LargestFaceRect() const { return m_largestFaceRect; }
  int FramesSinceDetection() const { return m_nFramesSinceDetection; }
  int RedetectInterval() const { return m_nRedetectInterval; }
  // Places the tracking window (a face known from elsewhere, or a test).
  void SetFaceRect(const cv::Rect& rect) { m_faceRect = rect; }

  // How many detections and tracking steps have run (diagnostics and tests).
  int DetectionRuns() const override { return m_nDetectionRuns; }
  int TrackingRuns() const override { return m_nTrackingRuns; }

 private:
  bool IsWorkingFrame(const cv::Mat& frame) const;
  // Step with the worker.
  bool StepWithWorker(const cv::Mat& frame);
  // Takes detected (found in detectionImage) through the filters and captures the histogram
  // from the picture the kept rectangle belongs to (detectionImage, or frame for the face held
  // before). Forgets the face and returns false when none is kept.
  bool AcceptDetection(const cv::Mat& detectionImage, const cv::Rect& detected, const cv::Mat& frame);
  // HSV conversion, saturation/value mask and hue plane of the whole frame.
  void ConvertToHue(const cv::Mat& frame);

  const cv::Size m_workSize;
  cv::CascadeClassifier m_cascade;
  bool m_bCascadeLoaded = false;
  // Work images, kept between frames so a frame allocates nothing new.
  cv::Mat m_gray;
  cv::Mat m_hsv;
  cv::Mat m_hue;
  cv::Mat m_mask;
  cv::Mat m_back;
  cv::Mat m_hist;  // kHueBins floats, highest bin 255
  std::array<uint8_t, 256> m_backTable{};  // BackProjectionTable(m_hist)
  std::vector<cv::Rect> m_faces;
  cv::Rect m_faceRect;         // empty when no face is known
  cv::Rect m_largestFaceRect;  // never made smaller
  int m_nFramesSinceDetection;
  int m_nRedetectInterval;
  int m_nDetectionRuns = 0;
  std::unique_ptr<CFaceDetectionWorker> m_pWorker;
  bool m_bDetectionAsked = false;  // a detection was handed to the worker and not yet applied
  FaceDetectionResult m_result;    // the worker's last result (its image buffer is reused)
  const IMillisecondClock* m_pClock = &DefaultEffectClock();
  int m_nMisses = 0;            // worker detections in a row that found no face
  uint32_t m_nLastMissMs = 0;   // when the last of them was applied
  int m_nTrackingRuns = 0;
};

}  // namespace vidorra
