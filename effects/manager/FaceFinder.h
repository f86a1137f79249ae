#pragma once
// What the effect manager needs of a face finder, whichever it is: the classic one (a Haar
// cascade, then CamShift on the face's hues; one face, never turned) or the neural one (a
// small detection network with keypoints, pyramidal Lucas-Kanade between detections, up to
// kMaxFaces faces with the head's roll). Also the detection results the detection worker
// hands over, and the run folder's file lookup both finders use.
//
// Threads: a finder is stepped by the frame thread only (inside ApplyFrame, under the
// manager's lock); a detector belongs to one thread at a time (the frame thread, or the
// detection worker's thread once handed to it).

#include <opencv2/core.hpp>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace vidorra {

enum class FaceFinderKind { kClassic, kNeural };
// What the program and the offline renderer use unless told otherwise.
inline constexpr FaceFinderKind kDefaultFaceFinder = FaceFinderKind::kNeural;
// The neural finder's model file, which the program ships beside its executable (named by the
// build).
inline constexpr const char* kFaceModelName = VIDORRA_FACE_MODEL_NAME;
// Most faces that get the face effects in one frame (the neural finder; the classic one has one).
inline constexpr int kMaxFaces = 4;

// "classic" or "neural".
const char* FaceFinderName(FaceFinderKind kind);
// "classic" or "neural", in any case; false (kind unchanged) for anything else.
bool ParseFaceFinder(const std::string& text, FaceFinderKind& kind);

// One face as the face effects are drawn for it: the face rectangle their anchor modes place
// the overlay by, and the head's roll in degrees (the angle of the line from the face's right
// eye to its left eye in the picture, y down: positive turns the overlay clockwise on the
// screen about the rectangle's centre).
struct FoundFace {
  cv::Rect rect;
  float rollDegrees = 0.f;
  bool operator==(const FoundFace&) const = default;
};

class IFaceFinder {
 public:
  virtual ~IFaceFinder() = default;
  // One frame (CV_8UC3, B G R, the working size). True when at least one face is known for it.
  virtual bool Step(const cv::Mat& frame) = 0;
  // The faces known after the last Step, largest first (empty when it returned false).
  virtual void GetFaces(std::vector<FoundFace>& faces) const = 0;
  // A face effect was just added: the user expects it on their face now, so the next Step that
  // may ask for a detection does.
  virtual void DetectAtOnce() = 0;
  // Detections applied and tracking steps run so far (diagnostics and tests).
  virtual int DetectionRuns() const = 0;
  virtual int TrackingRuns() const = 0;
};

// Keypoints of a detection, in the detector's order ("right" is the face's own right, on the
// left of an unmirrored picture).
enum FaceKeypoint : int {
  kKeypointRightEye = 0,
  kKeypointLeftEye = 1,
  kKeypointNose = 2,
  kKeypointMouth = 3,
  kKeypointRightEar = 4,
  kKeypointLeftEar = 5,
};
inline constexpr int kFaceKeypointCount = 6;

// One face found by a detector, in pixels of the image it searched.
struct FaceDetection {
  cv::Rect2f box;
  std::array<cv::Point2f, kFaceKeypointCount> keypoints{};
  float score = 0.f;
  bool hasKeypoints = false;
};

class IFaceDetector {
 public:
  virtual ~IFaceDetector() = default;
  // The faces in image (CV_8UC3, B G R, the working size), largest first; empty for none or
  // for an image it cannot search. Never throws.
  virtual std::vector<FaceDetection> Detect(const cv::Mat& image) = 0;
};

// Where a file the program ships beside itself is looked for: a name with a '/' is used as it
// stands; a bare name in the current folder, then beside the executable.
std::vector<std::filesystem::path> RunFileCandidates(const std::string& fileName);

}  // namespace vidorra
