#pragma once
// CNeuralFaceTracker: the neural face finder. A detection network (CNeuralFaceDetector) finds
// up to kMaxFaces faces with their keypoints every few frames; between detections each face is
// followed by pyramidal Lucas-Kanade on corner points inside it (checked forwards and
// backwards), whose robust similarity motion (shift, scale, turn) moves the face's centre,
// size and roll. Every detection re-seeds the faces it finds: new points, and the followed
// place pulled part of the way to the detected one (a detection's keypoints lie on a coarse
// grid, a few degrees of roll off either way; the followed motion between them is finer, and
// the pull keeps it from drifting). A detection made on an earlier
// frame (the worker's result arrives a frame or two late) is first aged forward: its points are
// followed from the picture it was made on to the current one, and the face is moved with
// them. The faces given out pass a One Euro filter (steady while the face rests, quick when
// it moves). A face is dropped when its points are lost, when it is mostly outside the picture,
// or when kMaxMisses detections in a row do not find it.
//
// The face rectangle of a detection follows the convention the face effects were drawn for:
// a square of kSizeOfBox times the detector's box, centred kCentreAlong of the way from the
// middle of the eyes to the mouth; the roll is the angle of the line between the eyes.
//
// Detection runs inside Step (the offline renderer and tests; deterministic), or on a worker
// thread (StartWorker) so the frame thread never waits for it.
//
// Threads: the frame thread only (the effect manager calls Step inside ApplyFrame, under its
// lock); once StartWorker has handed the detector over, it is the worker thread's.

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectClock.h"
#include "effects/manager/FaceDetectionWorker.h"
#include "effects/manager/FaceFinder.h"
#include "effects/manager/OneEuroFilter.h"

namespace vidorra {

class CNeuralFaceTracker final : public IFaceFinder {
 public:
  // A detection is asked for on every kDetectionInterval-th frame while faces are followed, and
  // on every kSearchInterval-th while none is (a face coming into view gets its mask within a
  // few frames); at once after DetectAtOnce. With the worker, only once the previous one has
  // been applied. The detection is the expensive part (a few milliseconds), so this spacing
  // keeps the finder's share of a core small.
  static constexpr int kDetectionInterval = 5;
  static constexpr int kSearchInterval = 3;
  // A followed face is dropped when this many detection results in a row do not find it.
  static constexpr int kMaxMisses = 2;
  // Pyramidal Lucas-Kanade: levels above the picture, window side, points per face, points a
  // face needs to be followed, and how far (pixels) a point followed forwards and back may
  // land from where it started.
  static constexpr int kPyramidLevels = 3;
  static constexpr int kWindowSide = 11;
  static constexpr int kMaxPoints = 24;
  static constexpr int kMinPoints = 5;
  static constexpr float kMaxBackError = 1.0f;
  // Points are chosen inside this share of the face square, away from its edge (background).
  static constexpr float kPointArea = 0.7f;
  // A face whose square shows less than this share inside the picture is dropped.
  static constexpr float kMinVisible = 0.5f;
  // Steps further apart than this (no face effect for a while) start afresh.
  static constexpr uint32_t kStaleMs = 400;
  // Face rectangle of a detection (see above).
  static constexpr float kCentreAlong = 0.265f;
  static constexpr float kSizeOfBox = 1.04f;
  // How far a detection pulls a followed face's centre, and its size and roll, towards its
  // own. The first detections that show a face whole count more (their running mean, down to
  // kPullShape); one of a face cut by the picture's edge moves only the centre of a face that
  // has been seen whole (its keypoints are guesses there).
  static constexpr float kPullCentre = 0.6f;
  static constexpr float kPullShape = 0.3f;
  // A face is seen whole when its square, grown by this share of its side on every side, lies
  // in the picture.
  static constexpr float kWholeMargin = 0.2f;

  // A face's place: the centre and side of its square and the head's roll in degrees.
  struct FacePose {
    cv::Point2f centre;
    float size = 0.f;
    float roll = 0.f;
  };

  // clock: the time the smoothing runs on (borrowed; must outlive the tracker).
  CNeuralFaceTracker(int workWidth, int workHeight, const IMillisecondClock& clock = DefaultEffectClock());
  ~CNeuralFaceTracker() override;
  CNeuralFaceTracker(const CNeuralFaceTracker&) = delete;
  CNeuralFaceTracker& operator=(const CNeuralFaceTracker&) = delete;

  // Loads the detection network (see CNeuralFaceDetector::Load). False when none could be read;
  // reason (when given) says why on one line.
  bool LoadModel(const std::string& fileName, std::string* reason = nullptr);
  // A detector of another kind (tests); replaces the network. Null: no detector.
  void SetDetector(std::unique_ptr<IFaceDetector> detector);
  bool HasDetector() const { return m_pDetector != nullptr || m_pWorker != nullptr; }
  // From now on detections run on a thread of their own. False (nothing changes) without a
  // detector.
  bool StartWorker();
  bool HasDetectionWorker() const { return m_pWorker != nullptr; }
  // Without the worker: a detection asked for on frame n is applied on frame n + frames
  // (0, the default: on frame n itself). Tests use it to age results as the worker's are.
  void SetInlineLatency(int frames) { m_nInlineLatency = frames > 0 ? frames : 0; }

  bool Step(const cv::Mat& frame) override;
  void GetFaces(std::vector<FoundFace>& faces) const override { faces = m_faces; }
  void DetectAtOnce() override { m_bDetectAtOnce = true; }
  int DetectionRuns() const override { return m_nDetectionRuns; }
  int TrackingRuns() const override { return m_nTrackingRuns; }

  // The place of a detected face (see above); without keypoints the box's centre and width.
  static FacePose PoseOfDetection(const FaceDetection& detection);
  // The rectangle the face effects take for a pose.
  static cv::Rect RectOfPose(const FacePose& pose);

 private:
  struct Track {
    FacePose pose;                    // raw: the last detection moved by the followed points
    std::vector<cv::Point2f> points;  // corner points on the face, in the last stepped frame
    int misses = 0;
    int wholeSightings = 0;  // detections that showed the face whole
    COneEuroFilter x{kCentreMinCutoff, kCentreBeta};
    COneEuroFilter y{kCentreMinCutoff, kCentreBeta};
    COneEuroFilter size{kSizeMinCutoff, kSizeBeta};
    COneEuroFilter roll{kRollMinCutoff, kRollBeta};
  };
  // A detection in the current frame, with the points that brought it there.
  struct Sighting {
    FacePose pose;
    std::vector<cv::Point2f> points;
    bool whole = false;  // the face's square lies in the picture
  };
  // Smoothing (see COneEuroFilter): pixels, and degrees for the roll.
  static constexpr double kCentreMinCutoff = 1.5;
  static constexpr double kCentreBeta = 0.02;
  static constexpr double kSizeMinCutoff = 1.0;
  static constexpr double kSizeBeta = 0.02;
  static constexpr double kRollMinCutoff = 1.0;
  static constexpr double kRollBeta = 0.05;
  static constexpr int kSlots = 3;  // pictures kept: the current, the previous, the detection's

  bool IsWorkingFrame(const cv::Mat& frame) const;
  void Forget();
  // Moves every track from picture `from` to picture `to`; drops those that cannot follow.
  void FollowTracks(int from, int to);
  // Follows points from one picture to another and the pose with them; false when too few
  // points agree. points becomes the agreeing points in `to`.
  bool Follow(int from, int to, std::vector<cv::Point2f>& points, FacePose& pose);
  // Corner points inside the pose's face in picture slot.
  void ChoosePoints(int slot, const FacePose& pose, std::vector<cv::Point2f>& points) const;
  void AskForDetection(const cv::Mat& frame);
  // Applies a detection result that is ready, if any.
  void ApplyReadyResult(int current);
  void ApplyResult(const std::vector<FaceDetection>& faces, int current);
  void DropLostTracks();
  void PublishFaces(double seconds);
  int FreeSlot() const;

  const cv::Size m_workSize;
  const IMillisecondClock& m_clock;
  std::unique_ptr<IFaceDetector> m_pDetector;  // null once handed to the worker
  std::unique_ptr<CFaceDetectionWorker> m_pWorker;
  int m_nInlineLatency = 0;
  // Pictures: gray level and its pyramid per slot.
  std::array<cv::Mat, kSlots> m_grays;
  std::array<std::vector<cv::Mat>, kSlots> m_pyramids;
  int m_nPrevious = -1;  // slot of the previous frame; −1: none to follow from
  int m_nHeld = -1;      // slot of the frame the detection in flight was made on
  // The detection in flight.
  bool m_bAsked = false;
  int64_t m_nAskedFrame = 0;
  FaceDetectionResult m_result;  // the worker's (or the inline detector's) last result
  bool m_bDetectAtOnce = true;
  int m_nFramesSinceAsk = 0;
  int64_t m_nFrame = 0;
  bool m_bStepped = false;
  uint32_t m_nLastStepMs = 0;
  std::vector<Track> m_tracks;  // largest first after each step
  std::vector<FoundFace> m_faces;
  int m_nDetectionRuns = 0;
  int m_nTrackingRuns = 0;
  // Work buffers of the point following, reused.
  std::vector<cv::Point2f> m_forward;
  std::vector<cv::Point2f> m_backward;
  std::vector<uint8_t> m_status;
  std::vector<uint8_t> m_backStatus;
  std::vector<float> m_errors;
};

}  // namespace vidorra
