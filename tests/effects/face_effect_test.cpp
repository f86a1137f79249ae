// CFaceEffect: placement of the overlay on the face rectangle for every anchor mode, hits,
// drawing (upright and turned by the head's roll) and the end of a play-once face effect.

#include "effects/FaceEffect.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <string>
#include <vector>

#include "effects/Picture.h"
#include "tests/effects/EffectTestSupport.h"

namespace vidorra {
namespace {

using test::PictureOf;
using test::RecordingEvents;

EffectRect Rect(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

EffectRect PlacedRect(CFaceEffect& effect) {
  EffectRect r;
  EXPECT_TRUE(effect.GetRect(r));
  return r;
}

TEST(FacePlacement, AnchorModesForTheFaceRectangle) {
  const struct {
    int mode;
    EffectRect expected;
  } cases[] = {
      {0, Rect(100, 80, 120, 150)}, {2, Rect(100, 80, 120, 150)}, {4, Rect(100, 80, 120, 150)},
      {1, Rect(100, 80, 120, 50)},  {3, Rect(100, 170, 120, 37)}, {5, Rect(100, 80, 120, 37)},
      {6, Rect(40, 5, 240, 300)},   {7, Rect(100, 5, 120, 150)},
  };
  for (const auto& c : cases) {
    CFaceEffect effect;
    effect.SetAnchorMode(c.mode);
    effect.SetFaceRect(100, 80, 120, 150);
    EXPECT_EQ(PlacedRect(effect), c.expected) << "mode " << c.mode;
  }
}

TEST(FacePlacement, ModeSixTruncatesTheHalfWidthTowardZero) {
  CFaceEffect effect;
  effect.SetAnchorMode(kAnchorDoubleSize);
  effect.SetFaceRect(20, 40, 25, 31);
  EXPECT_EQ(PlacedRect(effect), Rect(7, 25, 50, 62));  // 20 − 12.5 → 7; 40 − 15 → 25
  effect.SetFaceRect(0, 0, 25, 30);
  EXPECT_EQ(PlacedRect(effect).left, -12);  // −12.5 toward zero
}

TEST(FacePlacement, ModeEightCoversTheFaceWithTheAnchorRectangle) {
  auto picture = PictureOf(cv::Mat(240, 200, CV_8UC4, cv::Scalar(0, 0, 255, 255)));
  ASSERT_TRUE(picture);
  CFaceEffect effect;
  ASSERT_TRUE(effect.LoadImage(*picture, kEffectTypeFace, 1, 200, 240));
  effect.SetAnchorMode(kAnchorRectangle);
  effect.SetAnchorRect(50, 60, 100, 120);
  effect.SetFaceRect(100, 80, 50, 60);  // e = f = 0.5
  EXPECT_EQ(PlacedRect(effect), Rect(75, 50, 100, 120));
  effect.SetFaceRect(10, 10, 150, 240);  // e = 1.5, f = 2: left 10 − 75, top 10 − 120
  EXPECT_EQ(PlacedRect(effect), Rect(-65, -110, 300, 480));
}

TEST(FacePlacement, UnusableModesChangeNothing) {
  auto picture = PictureOf(cv::Mat(240, 200, CV_8UC4, cv::Scalar(0, 0, 255, 255)));
  ASSERT_TRUE(picture);
  CFaceEffect effect;
  ASSERT_TRUE(effect.LoadImage(*picture, kEffectTypeFace, 1, 200, 240));
  effect.SetFaceRect(100, 80, 120, 150);  // mode 0
  const EffectRect placed = PlacedRect(effect);
  for (int mode : {-1, 9, 100}) {
    effect.SetAnchorMode(mode);
    effect.SetFaceRect(10, 10, 50, 50);
    EXPECT_EQ(PlacedRect(effect), placed) << "mode " << mode;
  }
  effect.SetAnchorMode(kAnchorRectangle);
  for (const cv::Rect anchor : {cv::Rect(0, 0, 0, 10), cv::Rect(0, 0, 10, -1)}) {
    effect.SetAnchorRect(anchor.x, anchor.y, anchor.width, anchor.height);
    effect.SetFaceRect(10, 10, 50, 50);
    EXPECT_EQ(PlacedRect(effect), placed) << anchor;
  }
  // A one-pixel anchor rectangle would scale the picture to gigabytes: refused.
  effect.SetAnchorRect(0, 0, 1, 1);
  effect.SetFaceRect(10, 10, 200, 200);
  EXPECT_EQ(PlacedRect(effect), placed);
}

TEST(FaceEffect, HitsInsideTheOverlayAreMovesEverywhere) {
  CFaceEffect effect;
  effect.SetFaceRect(100, 80, 120, 150);
  EXPECT_EQ(effect.HitTest(100, 80), kHitInside);    // corner
  EXPECT_EQ(effect.HitTest(219, 229), kHitInside);   // opposite corner
  EXPECT_EQ(effect.HitTest(150, 81), kHitInside);    // top edge
  EXPECT_EQ(effect.HitTest(160, 150), kHitInside);
  EXPECT_EQ(effect.HitTest(220, 150), kHitNone);
  EXPECT_EQ(effect.HitTest(99, 150), kHitNone);
  EXPECT_EQ(effect.GetType(), kEffectTypeFace);
}

TEST(FaceEffect, DrawsOnTheFaceAndEndsAfterAPlayOnceAnimation) {
  auto picture = PictureOf(cv::Mat(20, 20, CV_8UC4, cv::Scalar(0, 0, 255, 255)));
  ASSERT_TRUE(picture);
  CFaceEffect effect;
  ASSERT_TRUE(effect.LoadImage(*picture, kEffectTypeFace, 1, 20, 20));
  const int32_t durations[] = {100};
  ASSERT_TRUE(effect.SetFrameDurations(durations, 1));
  effect.SetLoop(false);
  CManualClock clock(0);
  RecordingEvents events;
  effect.SetContext(EffectContext{&clock, &events});
  effect.SetName("Effects/Masks/hat.eft");

  cv::Mat frame(60, 80, CV_8UC3, cv::Scalar::all(0));
  effect.SetFaceRect(10, 5, 30, 40);
  ASSERT_TRUE(effect.Apply(frame, false));
  EXPECT_EQ(cv::countNonZero(frame.reshape(1)), 30 * 40);  // the red channel of the face area
  EXPECT_EQ(frame.at<cv::Vec3b>(5, 10), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(frame.at<cv::Vec3b>(44, 39), cv::Vec3b(0, 0, 255));

  // The animation ends in this Apply and reports with the effect's name...
  clock.SetMs(100);
  ASSERT_TRUE(effect.Apply(frame, false));
  EXPECT_TRUE(effect.IsAlive());
  EXPECT_EQ(events.finished, std::vector<std::string>{"Effects/Masks/hat.eft"});
  // ...and the next Apply ends the face effect without drawing.
  cv::Mat next(60, 80, CV_8UC3, cv::Scalar::all(0));
  ASSERT_TRUE(effect.Apply(next, false));
  EXPECT_FALSE(effect.IsAlive());
  EXPECT_EQ(cv::countNonZero(next.reshape(1)), 0);

  cv::Mat empty;
  EXPECT_FALSE(effect.Apply(empty, false));
}

TEST(FaceEffect, SelectionBorderOnlyWhenAskedAndSelected) {
  auto picture = PictureOf(cv::Mat(20, 20, CV_8UC4, cv::Scalar(0, 0, 255, 255)));
  ASSERT_TRUE(picture);
  CFaceEffect effect;
  ASSERT_TRUE(effect.LoadImage(*picture, kEffectTypeFace, 1, 20, 20));
  effect.SetFaceRect(10, 10, 20, 20);
  effect.SetSelected(true);
  for (const bool show : {false, true}) {
    cv::Mat frame(40, 40, CV_8UC3, cv::Scalar::all(0));
    ASSERT_TRUE(effect.Apply(frame, show));
    EXPECT_EQ(frame.at<cv::Vec3b>(10, 10), show ? cv::Vec3b(100, 100, 100) : cv::Vec3b(0, 0, 255));
    EXPECT_EQ(frame.at<cv::Vec3b>(20, 20), cv::Vec3b(0, 0, 255));
  }
}

// A face effect of a picture with four coloured quadrants (and a mask when alpha is below 255).
std::unique_ptr<CFaceEffect> Quadrants(int alpha = 255) {
  cv::Mat bgra(40, 40, CV_8UC4);
  bgra(cv::Rect(0, 0, 20, 20)).setTo(cv::Scalar(0, 0, 255, alpha));     // red, top left
  bgra(cv::Rect(20, 0, 20, 20)).setTo(cv::Scalar(0, 255, 0, alpha));    // green, top right
  bgra(cv::Rect(0, 20, 20, 20)).setTo(cv::Scalar(255, 0, 0, alpha));    // blue, bottom left
  bgra(cv::Rect(20, 20, 20, 20)).setTo(cv::Scalar(0, 255, 255, alpha));  // yellow, bottom right
  auto picture = PictureOf(bgra);
  auto effect = std::make_unique<CFaceEffect>();
  if (!picture || !effect->LoadImage(*picture, kEffectTypeFace, 1, 40, 40)) return nullptr;
  return effect;
}

// Roll 0 draws pixel for pixel what the upright placement draws, with and without a mask.
TEST(FaceEffectRoll, NoRollDrawsExactlyTheUprightPicture) {
  for (const int alpha : {255, 128}) {
    std::unique_ptr<CFaceEffect> upright = Quadrants(alpha), rolled = Quadrants(alpha);
    ASSERT_TRUE(upright && rolled);
    cv::Mat a(80, 100, CV_8UC3, cv::Scalar(10, 200, 30)), b = a.clone();
    upright->SetFaceRect(13, 9, 51, 47);
    ASSERT_TRUE(upright->Apply(a, false));
    rolled->SetFaceRect(cv::Rect(50, 50, 10, 10), 30.f);  // turned once, then upright again
    rolled->SetFaceRect(cv::Rect(13, 9, 51, 47), 0.f);
    ASSERT_TRUE(rolled->Apply(b, false));
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0) << "alpha " << alpha;
  }
}

// Turned a quarter clockwise about the face rectangle's centre: the top-left quadrant lands top
// right, and so on; a half turn puts it bottom right. The placement (and so the hits) stays
// the upright rectangle.
TEST(FaceEffectRoll, TheOverlayTurnsClockwiseAboutTheFaceCentre) {
  struct Case {
    float roll;
    cv::Vec3b topLeft, topRight, bottomLeft, bottomRight;
  };
  const cv::Vec3b red(0, 0, 255), green(0, 255, 0), blue(255, 0, 0), yellow(0, 255, 255);
  for (const Case& c : {Case{90.f, blue, red, yellow, green}, Case{180.f, yellow, blue, green, red},
                        Case{-90.f, green, yellow, red, blue}}) {
    std::unique_ptr<CFaceEffect> effect = Quadrants();
    ASSERT_TRUE(effect);
    cv::Mat frame(100, 100, CV_8UC3, cv::Scalar::all(0));
    effect->SetFaceRect(cv::Rect(30, 30, 40, 40), c.roll);
    ASSERT_TRUE(effect->Apply(frame, false));
    EXPECT_EQ(frame.at<cv::Vec3b>(40, 40), c.topLeft) << c.roll;
    EXPECT_EQ(frame.at<cv::Vec3b>(40, 60), c.topRight) << c.roll;
    EXPECT_EQ(frame.at<cv::Vec3b>(60, 40), c.bottomLeft) << c.roll;
    EXPECT_EQ(frame.at<cv::Vec3b>(60, 60), c.bottomRight) << c.roll;
    EXPECT_EQ(cv::countNonZero(frame(cv::Rect(0, 0, 100, 29)).reshape(1)), 0) << c.roll;  // nothing outside
    EXPECT_EQ(PlacedRect(*effect), Rect(30, 30, 40, 40));
  }
}

// At 45° the square's corners reach out diagonally; its edges are blended with the picture
// below by their coverage (no dark fringe on a white overlay over white), and a half-transparent
// overlay stays half-transparent inside.
TEST(FaceEffectRoll, TurnedEdgesBlendAndTheMaskStillApplies) {
  auto white = PictureOf(cv::Mat(40, 40, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
  ASSERT_TRUE(white);
  CFaceEffect effect;
  ASSERT_TRUE(effect.LoadImage(*white, kEffectTypeFace, 1, 40, 40));
  cv::Mat frame(100, 100, CV_8UC3, cv::Scalar::all(255));
  effect.SetFaceRect(cv::Rect(30, 30, 40, 40), 45.f);
  ASSERT_TRUE(effect.Apply(frame, false));
  EXPECT_EQ(cv::countNonZero(frame.reshape(1) != 255), 0);

  cv::Mat black(100, 100, CV_8UC3, cv::Scalar::all(0));
  effect.SetFaceRect(cv::Rect(30, 30, 40, 40), 45.f);
  ASSERT_TRUE(effect.Apply(black, false));
  EXPECT_EQ(black.at<cv::Vec3b>(50, 50), cv::Vec3b(255, 255, 255));
  // The left corner reaches 20·√2 ≈ 28.3 px left of the centre (49.5, 49.5).
  EXPECT_EQ(black.at<cv::Vec3b>(50, 23), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(black.at<cv::Vec3b>(50, 21), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(black.at<cv::Vec3b>(31, 31), cv::Vec3b(0, 0, 0));  // the upright corner is bare now
  const uint8_t edge = black.at<cv::Vec3b>(50, 22)[0];  // partly covered
  EXPECT_GT(edge, 40);
  EXPECT_LT(edge, 215);

  std::unique_ptr<CFaceEffect> half = Quadrants(128);
  ASSERT_TRUE(half);
  cv::Mat grey(100, 100, CV_8UC3, cv::Scalar::all(0));
  half->SetFaceRect(cv::Rect(30, 30, 40, 40), 90.f);
  ASSERT_TRUE(half->Apply(grey, false));
  EXPECT_EQ(grey.at<cv::Vec3b>(40, 60), cv::Vec3b(0, 0, 128));  // red at half strength, top right now
}

TEST(FaceEffectRoll, AFaceFarOutsideTheFrameDrawsNothing) {
  std::unique_ptr<CFaceEffect> effect = Quadrants();
  ASSERT_TRUE(effect);
  cv::Mat frame(50, 50, CV_8UC3, cv::Scalar::all(0));
  effect->SetFaceRect(cv::Rect(500, -300, 40, 40), 30.f);
  ASSERT_TRUE(effect->Apply(frame, false));
  effect->SetFaceRect(cv::Rect(-2000000000, 5, 40, 40), 30.f);
  ASSERT_TRUE(effect->Apply(frame, false));
  EXPECT_EQ(cv::countNonZero(frame.reshape(1)), 0);
}

}  // namespace
}  // namespace vidorra
