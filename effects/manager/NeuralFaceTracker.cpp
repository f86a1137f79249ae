/*
 * Keeps faces up to date on every frame while the detector runs only now and then. Each Step
 * builds a grey pyramid in a free slot, moves the followed faces there from the previous picture
 * by optical flow, applies a detection result that is ready, asks for a new one when due, then
 * drops lost faces and publishes smoothed squares. Detection runs inline or on a worker, and its
 * result may come some frames late; the picture it was made on is therefore held in its slot, so
 * that the result can be followed to the present.
 */
#include "effects/manager/NeuralFaceTracker.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include "effects/manager/NeuralFaceDetector.h"

namespace vidorra {
namespace {

constexpr float kPi = 3.14159265358979f;
// A motion between two pictures beyond these is no face's: the points agreed on something else.
constexpr float kMinStepScale = 0.7f;
constexpr float kMaxStepScale = 1.4f;
constexpr float kMaxStepTurnDegrees = 30.f;
// Points that stray further than this (pixels) from the agreed motion do not count.
constexpr double kMotionTolerance = 2.0;
// Detections and followed faces whose squares overlap by more than this are the same face.
constexpr float kSameFaceOverlap = 0.2f;

// The square stays upright; the roll plays no part in overlap or visibility.
cv::Rect2f SquareOf(const CNeuralFaceTracker::FacePose& pose) {
  return {pose.centre.x - pose.size / 2.f, pose.centre.y - pose.size / 2.f, pose.size, pose.size};
}

// A square centred on the left edge of the picture, otherwise inside it, gives 0.5. A size of zero
// or NaN gives 0.
float VisibleShare(const CNeuralFaceTracker::FacePose& pose, cv::Size picture) {
  const cv::Rect2f square = SquareOf(pose);
  const float area = square.area();
  if (!(area > 0.f)) return 0.f;
  const cv::Rect2f inside = square & cv::Rect2f(0.f, 0.f, static_cast<float>(picture.width),
                                                static_cast<float>(picture.height));
  return inside.area() / area;
}

}  // namespace

// A side of zero or less leaves the working size empty, and IsWorkingFrame then refuses every
// frame.
CNeuralFaceTracker::CNeuralFaceTracker(int workWidth, int workHeight, const IMillisecondClock& clock)
    : m_workSize(workWidth > 0 && workHeight > 0 ? cv::Size(workWidth, workHeight) : cv::Size()), m_clock(clock) {}

CNeuralFaceTracker::~CNeuralFaceTracker() = default;

// The new detector is installed only once its model has loaded; a failure leaves the current one
// in place.
bool CNeuralFaceTracker::LoadModel(const std::string& fileName, std::string* reason) {
  auto detector = std::make_unique<CNeuralFaceDetector>();
  if (!detector->Load(fileName, reason)) return false;
  SetDetector(std::move(detector));
  return true;
}

// Any request under way belongs to the old detector, so it is forgotten and its held slot freed.
// Faces already followed stay.
void CNeuralFaceTracker::SetDetector(std::unique_ptr<IFaceDetector> detector) {
  m_pWorker.reset();
  m_pDetector = std::move(detector);
  m_bAsked = false;
  m_nHeld = -1;
}

bool CNeuralFaceTracker::StartWorker() {
  if (m_pWorker) return true;
  if (!m_pDetector) return false;
  auto worker = std::make_unique<CFaceDetectionWorker>(m_workSize.width, m_workSize.height);
  if (!worker->Start(std::move(m_pDetector))) return false;
  m_pWorker = std::move(worker);
  // An inline request still waiting has no counterpart in the worker; left set, it would block new
  // requests while ApplyReadyResult waited for an answer.
  m_bAsked = false;
  m_nHeld = -1;
  return true;
}

CNeuralFaceTracker::FacePose CNeuralFaceTracker::PoseOfDetection(const FaceDetection& detection) {
  FacePose pose;
  const cv::Rect2f& box = detection.box;
  pose.size = box.width * kSizeOfBox;
  pose.centre = cv::Point2f(box.x + box.width / 2.f, box.y + box.height / 2.f);
  // Without keypoints the plain box width and centre serve, and the roll keeps its default.
  if (!detection.hasKeypoints) {
    pose.size = box.width;
    return pose;
  }
  const cv::Point2f rightEye = detection.keypoints[kKeypointRightEye];
  const cv::Point2f leftEye = detection.keypoints[kKeypointLeftEye];
  const cv::Point2f eyes = (rightEye + leftEye) * 0.5f;
  // Lies on the line from between the eyes to the mouth: a kCentreAlong of 0 would be the eyes, 1
  // the mouth.
  pose.centre = eyes + (detection.keypoints[kKeypointMouth] - eyes) * kCentreAlong;
  // Zero when the eyes are level with the left eye further right in the picture. As y grows
  // downwards, a left eye 40 pixels right of and 40 below the right one gives +45 degrees.
  pose.roll = std::atan2(leftEye.y - rightEye.y, leftEye.x - rightEye.x) * 180.f / kPi;
  return pose;
}

cv::Rect CNeuralFaceTracker::RectOfPose(const FacePose& pose) {
  const int side = static_cast<int>(std::lround(pose.size));
  return {static_cast<int>(std::lround(pose.centre.x - pose.size / 2.f)),
          static_cast<int>(std::lround(pose.centre.y - pose.size / 2.f)), side, side};
}

bool CNeuralFaceTracker::IsWorkingFrame(const cv::Mat& frame) const {
  return !m_workSize.empty() && frame.type() == CV_8UC3 && frame.size() == m_workSize;
}

// With no previous slot the next Step follows nothing. A pending request and its held picture are
// left alone, so its result can still arrive.
void CNeuralFaceTracker::Forget() {
  m_tracks.clear();
  m_faces.clear();
  m_nPrevious = -1;
}

// The previous picture is needed for following and the held one for a late result, so neither may
// be overwritten. With 0 previous and 1 held, the answer is 2.
int CNeuralFaceTracker::FreeSlot() const {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slot != m_nPrevious && slot != m_nHeld) return slot;
  }
  return 0;  // not reached: three slots, two taken at most
}

bool CNeuralFaceTracker::Step(const cv::Mat& frame) {
  if (!IsWorkingFrame(frame)) {
    Forget();
    return false;
  }
  const uint32_t now = m_clock.NowMs();
  const uint32_t sinceLast = now - m_nLastStepMs;  // unsigned: the clock's wrap is harmless
  // After a pause (no face effect for a while) nothing followed before can be trusted.
  if (m_bStepped && sinceLast > kStaleMs) {
    Forget();
    m_bDetectAtOnce = true;
  }
  const double seconds = m_bStepped ? sinceLast / 1000.0 : 0.0;
  ++m_nFrame;
  const int current = FreeSlot();
  try {
    cv::cvtColor(frame, m_grays[current], cv::COLOR_BGR2GRAY);
    cv::buildOpticalFlowPyramid(m_grays[current], m_pyramids[current], cv::Size(kWindowSide, kWindowSide),
                                kPyramidLevels);
  } catch (const cv::Exception&) {
    Forget();
    return false;
  }
  // Followed first, so that the faces stand on the current picture when detections are matched to
  // them.
  if (m_nPrevious >= 0 && !m_tracks.empty()) FollowTracks(m_nPrevious, current);
  // Comes before the request below: taking a result clears m_bAsked, which lets a new request go
  // out on this same frame.
  ApplyReadyResult(current);
  ++m_nFramesSinceAsk;
  const int interval = m_tracks.empty() ? kSearchInterval : kDetectionInterval;
  if (HasDetector() && !m_bAsked && (m_bDetectAtOnce || m_nFramesSinceAsk >= interval)) {
    AskForDetection(frame);
    // Keeps this picture's slot from being reused until the result has been applied.
    if (m_bAsked) m_nHeld = current;
    ApplyReadyResult(current);  // inline, without latency: this very frame
  }
  DropLostTracks();
  PublishFaces(seconds);
  m_nPrevious = current;
  m_nLastStepMs = now;
  m_bStepped = true;
  return !m_faces.empty();
}

// When the worker does not take the frame, the counters stay as they are, so the next Step tries
// again.
void CNeuralFaceTracker::AskForDetection(const cv::Mat& frame) {
  if (m_pWorker) {
    m_bAsked = m_pWorker->Submit(frame);
  } else {
    m_result.faces = m_pDetector->Detect(frame);
    m_bAsked = true;
  }
  if (!m_bAsked) return;
  m_nAskedFrame = m_nFrame;
  m_nFramesSinceAsk = 0;
  m_bDetectAtOnce = false;
}

void CNeuralFaceTracker::ApplyReadyResult(int current) {
  if (!m_bAsked) return;
  if (m_pWorker) {
    // No result yet: the request stays open and its picture held.
    if (!m_pWorker->TakeResult(m_result)) return;
  } else if (m_nFrame < m_nAskedFrame + m_nInlineLatency) {
    return;
  }
  m_bAsked = false;
  ++m_nDetectionRuns;
  ApplyResult(m_result.faces, current);
  // Freed only now, because ApplyResult follows the faces out of this slot.
  m_nHeld = -1;
}

// Works in two passes: first every detection is brought to the current picture, then the sightings
// are matched to the followed faces.
void CNeuralFaceTracker::ApplyResult(const std::vector<FaceDetection>& faces, int current) {
  // The faces as they are now: a detection made on an earlier picture is followed to this one.
  std::vector<Sighting> sightings;
  const bool earlier = m_nAskedFrame != m_nFrame && m_nHeld >= 0;
  for (const FaceDetection& face : faces) {
    if (static_cast<int>(sightings.size()) >= kMaxFaces) break;
    Sighting sighting;
    sighting.pose = PoseOfDetection(face);
    if (!(sighting.pose.size > 0.f)) continue;
    // A face cut by the edge is found smaller, inside the picture: only one clear of the edge
    // of the picture it was found in by a margin counts as seen whole.
    FacePose margin = sighting.pose;
    // Widens the square by kWholeMargin of its size on each side.
    margin.size *= 1.f + 2.f * kWholeMargin;
    sighting.whole = VisibleShare(margin, m_workSize) >= 1.f;
    if (!earlier) {
      // May find too few points. The sighting still counts, but the next FollowTracks drops the
      // face unless it has kMinPoints.
      ChoosePoints(current, sighting.pose, sighting.points);
    } else {
      ChoosePoints(m_nHeld, sighting.pose, sighting.points);
      // A face that cannot be followed to now (gone, covered) is not brought back.
      if (!Follow(m_nHeld, current, sighting.points, sighting.pose)) continue;
    }
    sightings.push_back(std::move(sighting));
  }

  // Each sighting, largest first, re-seeds the followed face it overlaps most, or starts one.
  std::vector<bool> seen(m_tracks.size(), false);
  for (Sighting& sighting : sightings) {
    int best = -1;
    float bestOverlap = kSameFaceOverlap;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
      // One followed face takes at most one sighting per result.
      if (seen[i]) continue;
      const float overlap = CNeuralFaceDetector::Overlap(SquareOf(sighting.pose), SquareOf(m_tracks[i].pose));
      if (overlap > bestOverlap) {
        bestOverlap = overlap;
        best = static_cast<int>(i);
      }
    }
    if (best < 0) {
      if (static_cast<int>(m_tracks.size()) >= kMaxFaces) continue;
      m_tracks.emplace_back();
      m_tracks.back().pose = sighting.pose;
      // Grows along with m_tracks, so the indices of the two stay matched.
      seen.push_back(true);
      best = static_cast<int>(m_tracks.size()) - 1;
    }
    Track& track = m_tracks[static_cast<size_t>(best)];
    seen[static_cast<size_t>(best)] = true;
    FacePose& pose = track.pose;
    float pull = 0.f;  // of the size and the roll
    if (sighting.whole) {
      ++track.wholeSightings;
      // The first whole sighting is taken fully, the second by 1/2, the third by 1/3, a running
      // mean until kPullShape becomes the larger. A face cut by the edge after a whole sighting
      // leaves pull at 0, so its size and roll are not spoilt.
      pull = std::max(kPullShape, 1.f / static_cast<float>(track.wholeSightings));
    } else if (track.wholeSightings == 0) {
      pull = 1.f;  // nothing better known yet
    }
    pose.centre += (sighting.pose.centre - pose.centre) * kPullCentre;
    pose.size += (sighting.pose.size - pose.size) * pull;
    pose.roll += (sighting.pose.roll - pose.roll) * pull;
    track.points = std::move(sighting.points);
    track.misses = 0;
  }
  // Faces this result did not confirm are still followed, until kMaxMisses results in a row have
  // missed them.
  for (size_t i = 0; i < m_tracks.size(); ++i) {
    if (!seen[i]) ++m_tracks[i].misses;
  }
  std::erase_if(m_tracks, [](const Track& track) { return track.misses >= kMaxMisses; });
}

void CNeuralFaceTracker::ChoosePoints(int slot, const FacePose& pose, std::vector<cv::Point2f>& points) const {
  points.clear();
  const cv::Mat& gray = m_grays[static_cast<size_t>(slot)];
  const float side = pose.size * kPointArea;
  const cv::Rect area = cv::Rect(cv::Rect2f(pose.centre.x - side / 2.f, pose.centre.y - side / 2.f, side, side)) &
                        cv::Rect(0, 0, gray.cols, gray.rows);
  if (area.width < 4 || area.height < 4) return;
  try {
    // A side of 120 pixels spaces the points 10 apart; below 36 the minimum of 3 applies.
    const double spacing = std::max(3.0, static_cast<double>(side) / 12.0);
    cv::goodFeaturesToTrack(gray(area), points, kMaxPoints, 0.01, spacing);
  } catch (const cv::Exception&) {
    points.clear();
  }
  // The corners were found in the cut-out, so its origin is added to give picture coordinates.
  for (cv::Point2f& p : points) p += cv::Point2f(static_cast<float>(area.x), static_cast<float>(area.y));
}

// Moves the points and the pose from one slot's picture to another's. The pose changes only on
// success, but the points may already be thinned out when false is returned.
bool CNeuralFaceTracker::Follow(int from, int to, std::vector<cv::Point2f>& points, FacePose& pose) {
  if (static_cast<int>(points.size()) < kMinPoints) return false;
  const cv::Size window(kWindowSide, kWindowSide);
  try {
    cv::calcOpticalFlowPyrLK(m_pyramids[static_cast<size_t>(from)], m_pyramids[static_cast<size_t>(to)], points,
                             m_forward, m_status, m_errors, window, kPyramidLevels);
    // Tracks the results back again: a point that does not return close to its start was matched
    // wrongly and is left out below.
    cv::calcOpticalFlowPyrLK(m_pyramids[static_cast<size_t>(to)], m_pyramids[static_cast<size_t>(from)], m_forward,
                             m_backward, m_backStatus, m_errors, window, kPyramidLevels);
  } catch (const cv::Exception&) {
    return false;
  }
  std::vector<cv::Point2f> before;
  std::vector<cv::Point2f> after;
  const cv::Rect2f picture(0.f, 0.f, static_cast<float>(m_workSize.width), static_cast<float>(m_workSize.height));
  for (size_t i = 0; i < points.size(); ++i) {
    if (!m_status[i] || !m_backStatus[i] || !picture.contains(m_forward[i])) continue;
    const cv::Point2f back = m_backward[i] - points[i];
    if (back.dot(back) > kMaxBackError * kMaxBackError) continue;
    before.push_back(points[i]);
    after.push_back(m_forward[i]);
  }
  if (static_cast<int>(before.size()) < kMinPoints) return false;
  std::vector<uint8_t> inliers;
  cv::Mat motion;
  try {
    // Fits one turn, one uniform scale and one shift to all points; RANSAC marks those that agree.
    motion = cv::estimateAffinePartial2D(before, after, inliers, cv::RANSAC, kMotionTolerance);
  } catch (const cv::Exception&) {
    return false;
  }
  if (motion.empty() || motion.type() != CV_64F) return false;
  const double a = motion.at<double>(0, 0);
  const double b = motion.at<double>(1, 0);
  // The matrix holds a = scale × cos and b = scale × sin: 0.96 and 0.28 mean scale 1 and a turn of
  // about 16.3 degrees.
  const float scale = static_cast<float>(std::hypot(a, b));
  const float turn = static_cast<float>(std::atan2(b, a)) * 180.f / kPi;
  if (scale < kMinStepScale || scale > kMaxStepScale || std::fabs(turn) > kMaxStepTurnDegrees) return false;
  points.clear();
  for (size_t i = 0; i < after.size(); ++i) {
    if (inliers[i]) points.push_back(after[i]);
  }
  if (static_cast<int>(points.size()) < kMinPoints) return false;
  const cv::Point2f c = pose.centre;
  pose.centre = cv::Point2f(static_cast<float>(a * c.x - b * c.y + motion.at<double>(0, 2)),
                            static_cast<float>(b * c.x + a * c.y + motion.at<double>(1, 2)));
  pose.size *= scale;
  pose.roll += turn;
  return true;
}

// A face that cannot be followed is dropped at once; only a later detection brings it back.
void CNeuralFaceTracker::FollowTracks(int from, int to) {
  ++m_nTrackingRuns;
  std::erase_if(m_tracks, [&](Track& track) {
    const size_t chosen = track.points.size();
    if (!Follow(from, to, track.points, track.pose)) return true;
    // Points fall away (covered, off the face): choose afresh when a step loses half of them
    // or few are left.
    if (track.points.size() * 2 < chosen || static_cast<int>(track.points.size()) < 2 * kMinPoints) {
      // Of 40 points, 19 left triggers this since 38 < 40, while 20 left does not by that test.
      std::vector<cv::Point2f> fresh;
      ChoosePoints(to, track.pose, fresh);
      // A fresh choice no larger than the surviving set is discarded.
      if (fresh.size() > track.points.size()) track.points = std::move(fresh);
    }
    return false;
  });
}

void CNeuralFaceTracker::DropLostTracks() {
  std::erase_if(m_tracks, [&](const Track& track) {
    // The negated test also drops a NaN size.
    return !(track.pose.size >= 1.f) || VisibleShare(track.pose, m_workSize) < kMinVisible;
  });
}

void CNeuralFaceTracker::PublishFaces(double seconds) {
  m_faces.clear();
  for (Track& track : m_tracks) {
    FacePose smooth;
    // Only the published copy is smoothed; track.pose stays unfiltered, so following starts from
    // the measured place.
    smooth.centre.x = static_cast<float>(track.x.Filter(track.pose.centre.x, seconds));
    smooth.centre.y = static_cast<float>(track.y.Filter(track.pose.centre.y, seconds));
    smooth.size = static_cast<float>(track.size.Filter(track.pose.size, seconds));
    smooth.roll = static_cast<float>(track.roll.Filter(track.pose.roll, seconds));
    m_faces.push_back({RectOfPose(smooth), smooth.roll});
  }
  std::stable_sort(m_faces.begin(), m_faces.end(),
                   [](const FoundFace& a, const FoundFace& b) { return a.rect.area() > b.rect.area(); });
}

}  // namespace vidorra
