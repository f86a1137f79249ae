// Face detection and tracking on the astronaut picture, scaled into the 480 × 360 working image.

#include "effects/manager/FaceTracker.h"
#include "tests/effects/EffectTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vidorra {
namespace {

// Checks CFaceTracker one stage at a time: detection and its filter rule, the hue histogram and
// back-projection that tracking uses, then Step, which chooses between detecting and tracking.
// Most tests render the astronaut picture at a known shift and compare the face rectangle with
// that shift; the filter and back-projection tests use hand-made rectangles or seeded random
// pixels with a reference result. State carries over between calls on one tracker (face, largest
// face, histogram, frame counter), so the order of calls inside a test is part of what it checks.
// The last tests cover refused frames and how a cascade name is looked up.
constexpr int kWidth = 480;
constexpr int kHeight = 360;
// Centre of the face in WorkImage(0, 0), measured once with the shipped cascade.
const cv::Point kFaceCentre(216, 80);
// Pixels a found centre may lie from the measured one on each axis. The tracking test applies the
// same limit after adding the shift.
constexpr int kCentreTolerance = 8;

// A full path, so loading does not depend on the current folder, which the bare-name test changes
// while it runs.
const std::string kCascadePath = std::string(VIDORRA_RUN_DIR) + "/" + kFaceCascadeName;

// The picture scaled to a square of scale × height, on black, shifted by (dx, dy) from the
// horizontally centred place.
cv::Mat WorkImage(int dx, int dy, double scale = 1.0, int width = kWidth, int height = kHeight) {
  return test::AstronautWorkImage(dx, dy, scale, width, height);
}

// Integer halves round down, so an odd width or height puts the centre half a pixel towards the
// top left, well inside the tolerance.
cv::Point Centre(const cv::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

class FaceTrackerTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so a missing picture or cascade shows
  // up as itself and not as a face that was not found.
  void SetUp() override {
    ASSERT_FALSE(WorkImage(0, 0).empty()) << "astronaut.png missing";
    ASSERT_TRUE(tracker.LoadCascade(kCascadePath)) << kCascadePath;
  }
  // GoogleTest builds a new fixture for each test, so no face, largest face or histogram is left
  // over from another one.
  CFaceTracker tracker{kWidth, kHeight};
};

TEST_F(FaceTrackerTest, DetectionFindsTheFace) {
  ASSERT_TRUE(tracker.DetectFace(WorkImage(0, 0)));
  const cv::Rect face = tracker.FaceRect();
  EXPECT_TRUE(face.contains(kFaceCentre));
  EXPECT_NEAR(Centre(face).x, kFaceCentre.x, kCentreTolerance);
  EXPECT_NEAR(Centre(face).y, kFaceCentre.y, kCentreTolerance);
  // A loose range: the exact width depends on the cascade search, so only a plainly wrong size
  // fails.
  EXPECT_GE(face.width, 50);
  EXPECT_LE(face.width, 100);
  EXPECT_EQ(tracker.LargestFaceRect(), face);
}

// Each new detection is compared with the face still held, not with the last one seen. The shift
// of (20, 0) is rejected because y did not move, and (20, 20) is then measured against the first
// rectangle.
TEST_F(FaceTrackerTest, DetectionTakesANewPlaceOnlyWhenTheFaceMovedBothWays) {
  ASSERT_TRUE(tracker.DetectFace(WorkImage(0, 0)));
  const cv::Rect first = tracker.FaceRect();

  EXPECT_TRUE(tracker.DetectFace(WorkImage(2, 2)));
  EXPECT_EQ(tracker.FaceRect(), first) << "a move of 2 pixels is jitter";
  EXPECT_TRUE(tracker.DetectFace(WorkImage(20, 0)));
  EXPECT_EQ(tracker.FaceRect(), first) << "no vertical move";

  EXPECT_TRUE(tracker.DetectFace(WorkImage(20, 20)));
  EXPECT_NEAR(tracker.FaceRect().x - first.x, 20, 4);
  EXPECT_NEAR(tracker.FaceRect().y - first.y, 20, 4);
}

TEST_F(FaceTrackerTest, AFaceUnderAThirdOfTheLargestIsNoFace) {
  ASSERT_TRUE(tracker.DetectFace(WorkImage(0, 0)));
  const cv::Rect largest = tracker.LargestFaceRect();

  // The miss clears the face but keeps the largest, so the 0.7 picture below is judged as a first
  // face against the same largest area: 0.7 × 0.7 = 0.49, which is above a third.
  EXPECT_FALSE(tracker.DetectFace(WorkImage(0, 0, 0.5)));  // a quarter of the area
  EXPECT_EQ(tracker.FaceRect(), cv::Rect());
  EXPECT_EQ(tracker.LargestFaceRect(), largest);

  ASSERT_TRUE(tracker.DetectFace(WorkImage(0, 0, 0.7)));  // about half the area
  EXPECT_LT(tracker.FaceRect().area(), largest.area());
  EXPECT_EQ(tracker.LargestFaceRect(), largest) << "never made smaller";
}

TEST(FaceTrackerFilterTest, JitterAndSmallFaceRules) {
  struct Case {
    const char* what;
    cv::Rect old, detected, largest, expectedFace, expectedLargest;
  };
  // Area 3600. A move counts from 4 pixels on, and must do so on both axes. An empty old rectangle
  // lies at (0, 0), so a first face at x = 3 or y = 2 fails the same rule and the result stays
  // empty.
  const cv::Rect face(100, 50, 60, 60);
  // The largest grows from the rectangle that is kept, not from the one detected: 70 × 70 at a
  // move of 3 leaves it at 3600, while a kept old face of 80 × 80 raises it to 6400. The third is
  // inclusive: 30 × 40 = 1200 passes against 3600, 30 × 30 = 900 does not.
  const Case cases[] = {
      {"first face", {}, face, {}, face, face},
      {"first face within 3 px of the left edge", {}, {3, 50, 60, 60}, {}, {}, {}},
      {"first face within 3 px of the top edge", {}, {100, 2, 60, 60}, {}, {}, {}},
      {"moved 4 both ways", face, {104, 54, 62, 62}, face, {104, 54, 62, 62}, {104, 54, 62, 62}},
      {"moved 3 horizontally", face, {103, 80, 70, 70}, face, face, face},
      {"moved 3 vertically", face, {130, 47, 70, 70}, face, face, face},
      {"moved up-left", face, {90, 40, 40, 40}, face, {90, 40, 40, 40}, face},
      {"under a third of the largest", {}, {100, 50, 30, 30}, {0, 0, 60, 60}, {}, {0, 0, 60, 60}},
      {"exactly a third", {}, {100, 50, 30, 40}, {0, 0, 60, 60}, {100, 50, 30, 40}, {0, 0, 60, 60}},
      {"kept old face raises the largest", {100, 50, 80, 80}, {101, 90, 10, 10}, face,
       {100, 50, 80, 80}, {100, 50, 80, 80}},
  };
  for (const Case& c : cases) {
    // FilterDetection updates its last argument in place, so each case works on a copy and the
    // result can be compared afterwards.
    cv::Rect largest = c.largest;
    EXPECT_EQ(CFaceTracker::FilterDetection(c.old, c.detected, largest), c.expectedFace) << c.what;
    EXPECT_EQ(largest, c.expectedLargest) << c.what;
  }

  // No candidates give an empty rectangle. On equal areas the first one wins: 100, 100, 100 picks
  // the first, and 100, 120, 120 picks the second.
  EXPECT_EQ(CFaceTracker::PickLargest({}), cv::Rect());
  EXPECT_EQ(CFaceTracker::PickLargest({{0, 0, 10, 10}, {5, 5, 20, 5}, {9, 9, 5, 20}}),
            cv::Rect(0, 0, 10, 10));
  EXPECT_EQ(CFaceTracker::PickLargest({{0, 0, 10, 10}, {5, 5, 20, 6}, {9, 9, 6, 20}}),
            cv::Rect(5, 5, 20, 6));
}

TEST(FaceTrackerHistogramTest, CountsTheBandsPixelsInsideTheFaceScaledTo255) {
  // Random colours reach every saturation and value, so each edge of the band is met.
  cv::Mat frame(kHeight, kWidth, CV_8UC3);
  // A fixed seed gives the same pixels on every run, so a failure can be repeated.
  cv::RNG rng(7);
  rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
  cv::Mat hsv;
  cv::cvtColor(frame, hsv, cv::COLOR_BGR2HSV);
  const cv::Rect face(100, 40, 200, 150);

  // Reference: hue counts of the pixels with 25 <= S < 200 and V >= 75, highest bin 255.
  double counts[CFaceTracker::kHueBins] = {};
  // br() lies one past the last row and column, so both loops stop before it. For 8-bit images
  // COLOR_BGR2HSV gives hues 0 to 179, which is why a hue can index its bin directly.
  for (int y = face.y; y < face.br().y; ++y) {
    for (int x = face.x; x < face.br().x; ++x) {
      const cv::Vec3b p = hsv.at<cv::Vec3b>(y, x);
      if (p[1] >= 25 && p[1] < 200 && p[2] >= 75) counts[p[0]] += 1;
    }
  }
  const double highest = *std::max_element(std::begin(counts), std::end(counts));
  // Guards the division below, and shows that the random frame did put pixels in the band.
  ASSERT_GT(highest, 0);

  CFaceTracker tracker(kWidth, kHeight);
  ASSERT_TRUE(tracker.CaptureHistogram(frame, face));
  const cv::Mat& hist = tracker.HueHistogram();
  ASSERT_EQ(hist.total(), static_cast<size_t>(CFaceTracker::kHueBins));
  ASSERT_EQ(hist.type(), CV_32F);
  for (int bin = 0; bin < CFaceTracker::kHueBins; ++bin) {
    // Scaled bins are fractional: with a highest count of 40, a count of 10 becomes 63.75. Hence a
    // float comparison with a small tolerance.
    EXPECT_NEAR(hist.at<float>(bin), counts[bin] * 255.0 / highest, 1e-3) << bin;
  }

  // Only grey pixels in the face: every bin 0.
  frame(face).setTo(cv::Scalar::all(128));
  // Grey has saturation 0, below the band's lower edge of 25. The capture still succeeds, because
  // an empty histogram is a valid result that tracking has to cope with.
  ASSERT_TRUE(tracker.CaptureHistogram(frame, face));
  EXPECT_EQ(cv::countNonZero(tracker.HueHistogram()), 0);

  // Two refusals: a rectangle starting at x = 480, just past the last column, and a frame that is
  // not of the tracker's working size.
  EXPECT_FALSE(tracker.CaptureHistogram(frame, {kWidth, 0, 10, 10}));
  EXPECT_FALSE(tracker.CaptureHistogram(frame(cv::Rect(0, 0, 100, 100)).clone(), face));
}

// The one-pass back-projection (scalar and vector loops) against the OpenCV steps it replaces
// (band mask, hue plane, calcBackProject, and), on random HSV bytes (hues past 179 too),
// widths around the vector loop's 16 pixels, and random histograms (whole, half and
// fractional values, zeros).
TEST(FaceTrackerHistogramTest, OnePassBackProjectionMatchesTheOpenCvSteps) {
  cv::RNG random(21);
  for (int round = 0; round < 20; ++round) {
    // Widths run from 13 to 70 in steps of 3: narrower than one vector block, exactly 16 in the
    // second round, then mostly with a remainder for the scalar tail.
    cv::Mat hsv(37 + round, 13 + 3 * round, CV_8UC3);
    random.fill(hsv, cv::RNG::UNIFORM, 0, 256);
    cv::Mat hist(CFaceTracker::kHueBins, 1, CV_32F);
    for (int i = 0; i < hist.rows; ++i) {
      const int kind = random.uniform(0, 4);
      const float whole = static_cast<float>(random.uniform(0, 256));
      // The halves matter most: they show whether the table rounds a bin to a byte the way
      // calcBackProject does.
      hist.at<float>(i) = kind == 0 ? 0.f : kind == 1 ? whole : kind == 2 ? whole + 0.5f : random.uniform(0.f, 255.f);
    }
    cv::Mat mask, hue, expected;
    // inRange includes both bounds. Hue is left open up to 255 so that the mask tests saturation
    // and value alone.
    cv::inRange(hsv, cv::Scalar(0, CFaceTracker::kMinSaturation, CFaceTracker::kMinValue),
                cv::Scalar(255, CFaceTracker::kMaxSaturation, 255), mask);
    cv::extractChannel(hsv, hue, 0);
    const int channels[] = {0};
    // The upper end is exclusive, so calcBackProject gives 0 for the random hues from 180 to 255,
    // and the one-pass version has to do the same.
    const float range[] = {0.f, 180.f};
    const float* ranges[] = {range};
    cv::calcBackProject(&hue, 1, channels, hist, expected, ranges);
    cv::bitwise_and(expected, mask, expected);
    // Both loops are held to one reference with no tolerance, so they must also agree with each
    // other. A new output each time keeps the scalar result from hiding a pixel the vector loop
    // leaves unwritten.
    for (const bool vector : {false, true}) {
      cv::Mat back;
      CFaceTracker::BackProjectInBand(hsv, CFaceTracker::BackProjectionTable(hist), back, vector);
      ASSERT_EQ(back.type(), CV_8UC1);
      ASSERT_EQ(cv::norm(back, expected, cv::NORM_INF), 0.0) << "round " << round << (vector ? ", vector" : "");
    }
  }
}

TEST_F(FaceTrackerTest, TrackingFollowsAShiftedFace) {
  ASSERT_TRUE(tracker.DetectFace(WorkImage(0, 0)));
  const cv::Rect start = tracker.FaceRect();

  ASSERT_TRUE(tracker.TrackFace(WorkImage(0, 0)));
  EXPECT_EQ(tracker.FaceRect(), start) << "a still face stays";

  // The picture moves by 20 pixels each frame; the window follows and stays on the face.
  cv::Rect previous = start;
  // Each step starts from the window the last one left, so the shifts must come in this order.
  for (int shift : {20, 40, 60}) {
    ASSERT_TRUE(tracker.TrackFace(WorkImage(shift, shift))) << shift;
    const cv::Rect now = tracker.FaceRect();
    EXPECT_NEAR(now.x - previous.x, 20, 6) << shift;
    EXPECT_NEAR(now.y - previous.y, 20, 6) << shift;
    // Measured from the fixed centre, so small errors cannot add up: three steps of 26 would each
    // pass the check above but end 18 pixels off.
    EXPECT_NEAR(Centre(now).x, kFaceCentre.x + shift, kCentreTolerance) << shift;
    EXPECT_NEAR(Centre(now).y, kFaceCentre.y + shift, kCentreTolerance) << shift;
    EXPECT_EQ(now.size(), start.size()) << "tracking never resizes";
    previous = now;
  }
}

TEST_F(FaceTrackerTest, TrackingEndsWhenTheWindowTouchesTheBorder) {
  const cv::Mat frame = WorkImage(0, 0);
  ASSERT_TRUE(tracker.DetectFace(frame));
  // In turn: left, top, right (420 + 60 = 480) and bottom (300 + 60 = 360) edges, too wide, too
  // tall, partly outside, and zero width.
  const cv::Rect touching[] = {
      {0, 40, 60, 60}, {100, 0, 60, 60}, {420, 40, 60, 60}, {100, 300, 60, 60},
      {5, 5, 475, 100}, {5, 5, 100, 355}, {-10, 40, 60, 60}, {100, 100, 0, 60},
  };
  for (const cv::Rect& rect : touching) {
    tracker.SetFaceRect(rect);
    EXPECT_FALSE(tracker.TrackFace(frame)) << rect;
    // TrackFace itself leaves the rectangle alone; forgetting the face after a failed step is done
    // by Step.
    EXPECT_EQ(tracker.FaceRect(), rect) << "a refused step changes nothing";
  }
  // One pixel clear of the border is enough: the second rectangle ends at 479 and 359.
  for (const cv::Rect& rect : {cv::Rect(1, 1, 60, 60), cv::Rect(419, 299, 60, 60)}) {
    tracker.SetFaceRect(rect);
    EXPECT_TRUE(tracker.TrackFace(frame)) << rect;
  }
}

TEST_F(FaceTrackerTest, AColourlessFaceStaysWhereItWasDetected) {
  // Grey pixels all fall outside the saturation band: the histogram is empty and the
  // back-projection has no mass, so the window must not wander.
  cv::Mat grey;
  cv::cvtColor(WorkImage(0, 0), grey, cv::COLOR_BGR2GRAY);
  // Back to three equal channels, because the tracker refuses one-channel frames.
  cv::cvtColor(grey, grey, cv::COLOR_GRAY2BGR);
  ASSERT_TRUE(tracker.DetectFace(grey));
  const cv::Rect face = tracker.FaceRect();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(tracker.TrackFace(grey));
    EXPECT_EQ(tracker.FaceRect(), face);
  }
  // A colour frame does not help: the histogram still comes from the grey detection, so nothing
  // matches and the window stays although the picture moved.
  EXPECT_TRUE(tracker.TrackFace(WorkImage(20, 20)));
  EXPECT_EQ(tracker.FaceRect(), face);
}

TEST(FaceTrackerScheduleTest, DetectsThenTracksForTheIntervalThenDetectsAgain) {
  // A small working size keeps a thousand tracking steps quick.
  constexpr int kSmallWidth = 160;
  constexpr int kSmallHeight = 120;
  CFaceTracker tracker(kSmallWidth, kSmallHeight);
  ASSERT_TRUE(tracker.LoadCascade(kCascadePath));
  const cv::Mat frame = WorkImage(0, 0, 1.0, kSmallWidth, kSmallHeight);
  EXPECT_EQ(tracker.RedetectInterval(), CFaceTracker::kRedetectInterval);
  // The counter starts one past the interval, the value that means a detection is due, so the
  // first Step detects.
  EXPECT_EQ(tracker.FramesSinceDetection(), CFaceTracker::kRedetectInterval + 1);

  ASSERT_TRUE(tracker.Step(frame));
  EXPECT_EQ(tracker.DetectionRuns(), 1);
  EXPECT_EQ(tracker.TrackingRuns(), 0);
  EXPECT_EQ(tracker.FramesSinceDetection(), 0);

  int found = 0;
  // Runs interval + 1 steps. The counter climbs from 0 to interval + 1, all by tracking, and only
  // the Step after that detects again.
  for (int i = 0; i <= CFaceTracker::kRedetectInterval; ++i) found += tracker.Step(frame);
  EXPECT_EQ(found, CFaceTracker::kRedetectInterval + 1);
  EXPECT_EQ(tracker.DetectionRuns(), 1);
  EXPECT_EQ(tracker.TrackingRuns(), CFaceTracker::kRedetectInterval + 1);
  EXPECT_EQ(tracker.FramesSinceDetection(), CFaceTracker::kRedetectInterval + 1);

  EXPECT_TRUE(tracker.Step(frame));
  EXPECT_EQ(tracker.DetectionRuns(), 2);
  EXPECT_EQ(tracker.FramesSinceDetection(), 0);
}

// The worker's pauses while no face is found, as detection times with detections taking no
// time: at most 4 in the first second, and from the tenth second on one a second (a face
// coming into view is still found within about a second).
TEST(FaceTrackerScheduleTest, PausesAfterMissesKeepDetectionsToAFewASecondThenOne) {
  EXPECT_EQ(CFaceTracker::MissPauseMs(0), 0u);  // a fresh start detects at once
  std::vector<uint32_t> times{0};
  // Adds up the pauses for 1, 2, 3 misses and so on. Running to 20 seconds makes sure the last
  // second checked below, 18 to 19, is complete.
  for (int misses = 1; times.back() < 20000; ++misses) times.push_back(times.back() + CFaceTracker::MissPauseMs(misses));
  // Half-open, so a detection at exactly 1000 ms belongs to the second that starts there and is
  // counted once.
  const auto within = [&](uint32_t from, uint32_t to) {
    return std::count_if(times.begin(), times.end(), [&](uint32_t t) { return t >= from && t < to; });
  };
  EXPECT_LE(within(0, 1000), 4);
  for (uint32_t second = 10; second < 19; ++second) EXPECT_EQ(within(second * 1000, second * 1000 + 1000), 1) << second;
}

TEST_F(FaceTrackerTest, AFailedTrackingStepForgetsTheFaceAndDetectsNext) {
  const cv::Mat frame = WorkImage(0, 0);
  ASSERT_TRUE(tracker.Step(frame));
  const cv::Rect face = tracker.FaceRect();

  // Moved to x = 0, the window touches the left border, which TrackFace refuses.
  tracker.SetFaceRect({0, face.y, face.width, face.height});
  EXPECT_FALSE(tracker.Step(frame));
  // A refused step still counts as a tracking run. Step then clears the face and sets the counter
  // back to its detection-due value.
  EXPECT_EQ(tracker.TrackingRuns(), 1);
  EXPECT_EQ(tracker.FaceRect(), cv::Rect());
  EXPECT_EQ(tracker.FramesSinceDetection(), CFaceTracker::kRedetectInterval + 1);

  EXPECT_TRUE(tracker.Step(frame));
  EXPECT_EQ(tracker.DetectionRuns(), 2);
  EXPECT_EQ(tracker.FaceRect(), face);
}

TEST_F(FaceTrackerTest, NoFaceInThePictureDetectsEveryFrame) {
  const cv::Mat black(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(tracker.Step(black));
  EXPECT_EQ(tracker.DetectionRuns(), 3);
  EXPECT_EQ(tracker.TrackingRuns(), 0);
  EXPECT_EQ(tracker.FaceRect(), cv::Rect());
  // A miss leaves the counter at its due value, so no frame is spent tracking a face that is not
  // there.
  EXPECT_EQ(tracker.FramesSinceDetection(), CFaceTracker::kRedetectInterval + 1);
}

TEST_F(FaceTrackerTest, FramesOfAnotherSizeOrKindFindNothing) {
  ASSERT_TRUE(tracker.DetectFace(WorkImage(0, 0)));
  const cv::Rect face = tracker.FaceRect();
  const cv::Mat wrong[] = {
      cv::Mat(),
      WorkImage(0, 0, 1.0, kWidth - 1, kHeight),
      cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(128)),
      cv::Mat(kHeight, kWidth, CV_8UC4, cv::Scalar::all(128)),
  };
  for (const cv::Mat& frame : wrong) {
    // Set again for each frame, because the DetectFace below clears it. Without this TrackFace
    // would be refused for want of a face and not because of the frame.
    tracker.SetFaceRect(face);
    EXPECT_FALSE(tracker.TrackFace(frame)) << frame.size() << " type " << frame.type();
    EXPECT_FALSE(tracker.DetectFace(frame)) << frame.size() << " type " << frame.type();
    EXPECT_EQ(tracker.FaceRect(), cv::Rect());
  }

  // With no working size even a loaded cascade finds nothing, on the first step or the next.
  CFaceTracker sizeless(0, 0);
  ASSERT_TRUE(sizeless.LoadCascade(kCascadePath));
  EXPECT_FALSE(sizeless.Step(WorkImage(0, 0)));
  EXPECT_FALSE(sizeless.Step(WorkImage(0, 0)));
  EXPECT_EQ(sizeless.FaceRect(), cv::Rect());
}

TEST(FaceTrackerCascadeTest, AMissingOrUnreadableCascadeFindsNothing) {
  const cv::Mat frame = WorkImage(0, 0);
  const test::CTempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::string corrupt = folder.File("corrupt-cascade.xml");
  {
    // The inner scope closes the stream, so the text is on disk before the cascade is loaded from
    // it.
    std::ofstream out(corrupt);
    out << "<?xml version=\"1.0\"?>\n<opencv_storage><cascade>broken";
  }
  for (const std::string& name :
       {std::string("no-such-cascade.xml"), std::string("/no/such/folder/cascade.xml"),
        corrupt, std::string()}) {
    CFaceTracker tracker(kWidth, kHeight);
    // A good cascade goes in first; otherwise HasCascade would be false below whether or not the
    // failed load dropped anything.
    ASSERT_TRUE(tracker.LoadCascade(kCascadePath));
    EXPECT_FALSE(tracker.LoadCascade(name)) << name;
    EXPECT_FALSE(tracker.HasCascade()) << "a failed load drops the old cascade: " << name;
    EXPECT_FALSE(tracker.Step(frame)) << name;
    EXPECT_FALSE(tracker.Step(frame)) << name;
    // Without a cascade each Step still counts as a detection that found nothing, so the tracker
    // keeps trying and does not start tracking.
    EXPECT_EQ(tracker.DetectionRuns(), 2) << name;
    EXPECT_EQ(tracker.FaceRect(), cv::Rect()) << name;
  }
}

TEST(FaceTrackerCascadeTest, ABareNameIsFoundInTheCurrentFolderAndBesideTheProgram) {
  // The copy beside the program shares its folder with other test programs: a name of this
  // process, removed however the test ends; the current folder is given back the same way.
  const std::string name = "vidorra-test-cascade-" + std::to_string(getpid()) + ".xml";
  struct Restore {
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::path exeCopy;
    // The error_code overloads report failure without throwing, which a destructor must not do.
    ~Restore() {
      std::error_code ignored;
      std::filesystem::current_path(here, ignored);
      if (!exeCopy.empty()) std::filesystem::remove(exeCopy, ignored);
    }
  } restore;
  const test::CTempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  std::filesystem::copy_file(kCascadePath, folder.File(name));

  CFaceTracker tracker(kWidth, kHeight);
  // Must fail before any copy is in reach, so that each later success can only come from the copy
  // just placed.
  EXPECT_FALSE(tracker.LoadCascade(name));
  std::filesystem::current_path(folder.Path());
  EXPECT_TRUE(tracker.LoadCascade(name)) << "current folder";
  // Leaves the temporary folder, or the next load would find its copy there and say nothing about
  // the program's folder.
  std::filesystem::current_path(restore.here);

  // The Linux link to the running program. The path is stored before copying, so the destructor
  // also removes a copy that was cut short.
  restore.exeCopy = std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
  std::filesystem::copy_file(kCascadePath, restore.exeCopy);
  EXPECT_TRUE(tracker.LoadCascade(name)) << "beside the executable";

  // The system's cascade folder comes last.
  EXPECT_TRUE(tracker.LoadCascade(kFaceCascadeName));
}

}  // namespace
}  // namespace vidorra
