// CAnimationEffect: cutting frames out of a strip, choosing frames by the clock, finishing,
// and drawing only the chosen frame with the same result as rescaling every frame.

#include "effects/AnimationEffect.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>
#include <vector>

#include "effects/Picture.h"
#include "tests/effects/EffectTestSupport.h"

namespace vidorra {
namespace {

using test::PictureOf;
using test::RecordingEvents;

// A random BGRA strip (the alpha random too), the same for every run.
cv::Mat RandomStrip(int width, int height) {
  cv::Mat strip(height, width, CV_8UC4);
  cv::RNG rng(12345);
  rng.fill(strip, cv::RNG::UNIFORM, 0, 256);
  return strip;
}

// Three frames of 100 × 100, each one solid colour: frame k has blue 10 + 80·k.
cv::Mat ThreeBandStrip() {
  cv::Mat strip(300, 100, CV_8UC4);
  for (int k = 0; k < 3; ++k) strip.rowRange(k * 100, k * 100 + 100).setTo(cv::Scalar(10 + 80 * k, 50, 60, 255));
  return strip;
}

class AnimationTest : public ::testing::Test {
 protected:
  // Loads the three-band strip at 100 × 100 with the given durations.
  void LoadThreeBands(const std::vector<int32_t>& durations, bool loop) {
    auto picture = PictureOf(ThreeBandStrip());
    ASSERT_TRUE(picture);
    ASSERT_TRUE(effect.LoadImage(*picture, kEffectTypeAnimation, 3, 100, 100));
    effect.SetContext(EffectContext{&clock, &events});
    effect.SetName("Effects/Funny/balloons.eft");
    effect.SetLoop(loop);
    if (!durations.empty()) {
      ASSERT_EQ(effect.SetFrameDurations(durations.data(), static_cast<int>(durations.size())),
                static_cast<int>(durations.size()) == 3);
    }
  }
  // The frame drawn at clock value nowMs, told by its blue value.
  int ShownFrameAt(uint32_t nowMs) {
    clock.SetMs(nowMs);
    cv::Mat unused;
    const cv::Mat* image = effect.GetCurrentImage(unused);
    if (image == nullptr) return -1;
    return (image->at<cv::Vec3b>(50, 50)[0] - 10) / 80;
  }

  CManualClock clock{5000};
  RecordingEvents events;
  CAnimationEffect effect;
};

TEST_F(AnimationTest, LoopingTimelineRestartsAfterTheTotal) {
  LoadThreeBands({100, 100, 100}, true);
  EXPECT_EQ(ShownFrameAt(5000), 0);  // the first choice starts the clock
  const struct {
    uint32_t elapsed;
    int frame;
  } cases[] = {{0, 0},   {99, 0},  {100, 1}, {199, 1}, {200, 2},   {299, 2},
               {300, 0}, {399, 0}, {400, 1}, {599, 2}, {600, 0}, {3'600'000'150, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ShownFrameAt(5000 + c.elapsed), c.frame) << "elapsed " << c.elapsed;
  }
  EXPECT_TRUE(effect.IsAlive());
  EXPECT_TRUE(events.finished.empty());
}

TEST_F(AnimationTest, ClockWrapDoesNotDisturbTheTimeline) {
  clock.SetMs(0xFFFFFFF0u);
  LoadThreeBands({100, 100, 100}, true);
  EXPECT_EQ(ShownFrameAt(0xFFFFFFF0u), 0);
  EXPECT_EQ(ShownFrameAt(0xFFFFFFF0u + 120u), 1);  // wrapped: elapsed 120
  EXPECT_EQ(ShownFrameAt(0xFFFFFFF0u + 250u), 2);
}

TEST_F(AnimationTest, PlayedOnceKeepsTheLastFrameAndReportsEveryCallAfterTheEnd) {
  LoadThreeBands({100, 100, 100}, false);
  EXPECT_EQ(ShownFrameAt(5000), 0);
  EXPECT_EQ(ShownFrameAt(5150), 1);
  EXPECT_EQ(ShownFrameAt(5299), 2);
  EXPECT_TRUE(effect.IsAlive());
  EXPECT_TRUE(events.finished.empty());

  EXPECT_EQ(ShownFrameAt(5300), 2);
  EXPECT_FALSE(effect.IsAlive());
  EXPECT_EQ(events.finished, std::vector<std::string>{"Effects/Funny/balloons.eft"});

  EXPECT_EQ(ShownFrameAt(9000), 2);
  EXPECT_EQ(events.finished.size(), 2u);
  // Only the image choice finishes: the mask belongs to the frame already chosen.
  ASSERT_NE(effect.GetCurrentMask(), nullptr);
  EXPECT_EQ(events.finished.size(), 2u);
}

TEST_F(AnimationTest, FinishingWithoutANewsSinkOnlyClearsTheAliveFlag) {
  LoadThreeBands({100, 100, 100}, false);
  effect.SetContext(EffectContext{&clock, nullptr});
  ShownFrameAt(5000);
  EXPECT_EQ(ShownFrameAt(5400), 2);
  EXPECT_FALSE(effect.IsAlive());
}

TEST_F(AnimationTest, DurationsThatDisagreeWithTheFramesShowFrameZeroForever) {
  LoadThreeBands({100, 100}, false);  // SetFrameDurations refuses two durations for three frames
  for (uint32_t t : {5000u, 5150u, 5300u, 6000u, 4'000'000'000u}) EXPECT_EQ(ShownFrameAt(t), 0) << t;
  EXPECT_TRUE(effect.IsAlive());
  EXPECT_TRUE(events.finished.empty());
}

TEST_F(AnimationTest, ZeroDurationFramesAreSkipped) {
  LoadThreeBands({0, 100, 0}, true);
  ShownFrameAt(5000);
  EXPECT_EQ(ShownFrameAt(5000), 1);
  EXPECT_EQ(ShownFrameAt(5099), 1);
  EXPECT_EQ(ShownFrameAt(5100), 1);
}

TEST_F(AnimationTest, LoopingWithNoTotalDurationStaysOnFrameZero) {
  LoadThreeBands({0, 0, 0}, true);  // the loader refuses such packages; the effect must not hang
  ShownFrameAt(5000);
  EXPECT_EQ(ShownFrameAt(5100), 0);
}

TEST(AnimationLoad, BandsAreCutTopToBottomAndTheLeftoverRowIsIgnored) {
  const cv::Mat strip = RandomStrip(100, 301);
  auto picture = PictureOf(strip);
  ASSERT_TRUE(picture);
  for (const cv::Size size : {cv::Size(100, 100), cv::Size(37, 61)}) {
    CAnimationEffect effect;
    ASSERT_TRUE(effect.LoadImage(*picture, kEffectTypeAnimation, 3, size.width, size.height));
    EXPECT_EQ(effect.GetType(), kEffectTypeAnimation);
    EXPECT_EQ(effect.GetSize(), size);
    ASSERT_EQ(effect.GetFrameCount(), 3);
    const int32_t durations[] = {100, 100, 100};
    ASSERT_TRUE(effect.SetFrameDurations(durations, 3));
    CManualClock clock(0);
    effect.SetContext(EffectContext{&clock, nullptr});
    cv::Mat unused;
    effect.GetCurrentImage(unused);  // starts the clock
    for (int k = 0; k < 3; ++k) {
      clock.SetMs(100 * k);
      // Rows 0–99, 100–199, 200–299 of the strip, scaled bilinearly to the requested size.
      cv::Mat bgr, alpha, expectedImage, expectedMask;
      cv::cvtColor(strip.rowRange(k * 100, k * 100 + 100), bgr, cv::COLOR_BGRA2BGR);
      cv::extractChannel(strip.rowRange(k * 100, k * 100 + 100), alpha, 3);
      cv::resize(bgr, expectedImage, size, 0, 0, cv::INTER_LINEAR);
      cv::resize(alpha, expectedMask, size, 0, 0, cv::INTER_LINEAR);
      const cv::Mat* image = effect.GetCurrentImage(unused);
      const cv::Mat* mask = effect.GetCurrentMask();
      ASSERT_TRUE(image != nullptr && mask != nullptr);
      EXPECT_EQ(cv::norm(*image, expectedImage, cv::NORM_INF), 0) << "frame " << k << " at " << size;
      EXPECT_EQ(cv::norm(*mask, expectedMask, cv::NORM_INF), 0) << "mask " << k << " at " << size;
    }
  }
}

TEST(AnimationLoad, SizesBelowOnePixelGiveTenByTenFrames) {
  auto picture = PictureOf(ThreeBandStrip());
  ASSERT_TRUE(picture);
  for (const cv::Size size : {cv::Size(0, 50), cv::Size(50, 0), cv::Size(-3, -3)}) {
    CAnimationEffect effect;
    ASSERT_TRUE(effect.LoadImage(*picture, kEffectTypeAnimation, 3, size.width, size.height));
    cv::Mat frame(40, 40, CV_8UC3, cv::Scalar::all(0));
    ASSERT_TRUE(effect.Apply(frame, false));
    ASSERT_EQ(effect.GetCurrentImage(frame)->size(), cv::Size(10, 10)) << size;
    // The frame keeps its 10 × 10 size when drawn: the effect's own size is not usable.
    EXPECT_EQ(cv::countNonZero(frame.reshape(1)), 10 * 10 * 3) << size;
  }
}

TEST(AnimationLoad, UnusablePicturesOrCountsAreRefused) {
  auto picture = PictureOf(ThreeBandStrip());
  ASSERT_TRUE(picture);
  CAnimationEffect effect;
  EXPECT_FALSE(effect.LoadImage(*picture, kEffectTypeAnimation, 0, 100, 100));
  EXPECT_FALSE(effect.LoadImage(*picture, kEffectTypeAnimation, -2, 100, 100));
  EXPECT_FALSE(effect.LoadImage(*picture, kEffectTypeAnimation, 301, 100, 100));  // bands of 0 rows
  EXPECT_FALSE(effect.LoadImage(CPicture{}, kEffectTypeAnimation, 1, 100, 100));
  EXPECT_EQ(effect.GetFrameCount(), 0);
  cv::Mat frame(20, 20, CV_8UC3, cv::Scalar::all(7));
  EXPECT_FALSE(effect.Apply(frame, false));  // nothing loaded: nothing to draw
  EXPECT_FALSE(effect.SetFrameDurations(nullptr, 0));
}

// The drawn frame comes from its clean source at the current size, as if every frame had
// been rescaled, and a selection border in one frame does not survive into the next.
TEST(AnimationDraw, DrawsTheChosenFrameRescaledFromItsSource) {
  const cv::Mat strip = RandomStrip(30, 60);
  auto picture = PictureOf(strip);
  ASSERT_TRUE(picture);
  CAnimationEffect effect;
  ASSERT_TRUE(effect.LoadImage(*picture, kEffectTypeAnimation, 2, 20, 20));
  const int32_t durations[] = {50, 50};
  ASSERT_TRUE(effect.SetFrameDurations(durations, 2));
  CManualClock clock(0);
  effect.SetContext(EffectContext{&clock, nullptr});
  effect.SetPosition(-5, 7);
  effect.SetSize(45, 33);

  const cv::Mat background = RandomStrip(64, 48);
  cv::Mat base;
  cv::cvtColor(background, base, cv::COLOR_BGRA2BGR);
  // Each frame twice in a row (the second time from the frame prepared before); the selection
  // border drawn in step 2 must be gone in step 3, which shows the same frame unselected.
  for (int step = 0; step < 6; ++step) {
    clock.SetMs(60 * (step / 2));
    const int k = (step / 2) % 2;
    // Reference: band k at the load size, rescaled to the drawn size, blended.
    cv::Mat bgr, alpha, loadImage, loadMask, image, mask;
    cv::cvtColor(strip.rowRange(k * 30, k * 30 + 30), bgr, cv::COLOR_BGRA2BGR);
    cv::extractChannel(strip.rowRange(k * 30, k * 30 + 30), alpha, 3);
    cv::resize(bgr, loadImage, {20, 20}, 0, 0, cv::INTER_LINEAR);
    cv::resize(alpha, loadMask, {20, 20}, 0, 0, cv::INTER_LINEAR);
    cv::resize(loadImage, image, {45, 33}, 0, 0, cv::INTER_LINEAR);
    cv::resize(loadMask, mask, {45, 33}, 0, 0, cv::INTER_LINEAR);
    if (step == 2) {
      // Selected: the border bands are grey and opaque, also where the picture is transparent.
      for (const cv::Rect band : {cv::Rect(0, 0, 45, 3), cv::Rect(0, 30, 45, 3), cv::Rect(0, 0, 3, 33),
                                  cv::Rect(42, 0, 3, 33)}) {
        image(band).setTo(cv::Scalar::all(100));
        mask(band).setTo(255);
      }
    }
    cv::Mat expected = base.clone();
    BlendImageOntoFrame(expected, image, &mask, {-5, 7});

    cv::Mat frame = base.clone();
    effect.SetSelected(step == 2);
    ASSERT_TRUE(effect.Apply(frame, true));
    if (step == 2) {
      EXPECT_EQ(frame.at<cv::Vec3b>(39, 20), cv::Vec3b(100, 100, 100));  // bottom band
    }
    EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0) << "step " << step;
  }
}

TEST(AnimationDraw, ResizeIgnoresSizesBelowOnePixel) {
  auto picture = PictureOf(ThreeBandStrip());
  ASSERT_TRUE(picture);
  CAnimationEffect effect;
  ASSERT_TRUE(effect.LoadImage(*picture, kEffectTypeAnimation, 3, 16, 12));
  cv::Mat unused;
  effect.ResizeImages(0, 40);
  EXPECT_EQ(effect.GetCurrentImage(unused)->size(), cv::Size(16, 12));
  effect.ResizeImages(40, 30);
  EXPECT_EQ(effect.GetCurrentImage(unused)->size(), cv::Size(40, 30));
  EXPECT_EQ(effect.GetCurrentMask()->size(), cv::Size(40, 30));
}

}  // namespace
}  // namespace vidorra
