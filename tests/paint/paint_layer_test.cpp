// CPaintLayer and the effect manager's paint commands: strokes follow the drag frame by
// frame, erase and clear, and the blend over every frame.

#include "paint/PaintLayer.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <initializer_list>

#include "effects/manager/EffectManager.h"

namespace vidorra {
namespace {

// Width and height differ, so swapped coordinates would show up in the tests. Points are given as
// x, y, while at() takes row, column.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The blend as a reference: trunc(f·(255 − a)/255 + c·a/255) in floating point.
cv::Mat ReferenceBlend(const cv::Mat& frame, const cv::Mat& colour, const cv::Mat& alpha) {
  cv::Mat out = frame.clone();
  for (int y = 0; y < frame.rows; ++y) {
    for (int x = 0; x < frame.cols; ++x) {
      const double a = alpha.at<uint8_t>(y, x);
      for (int k = 0; k < 3; ++k) {
        const double f = frame.at<cv::Vec3b>(y, x)[k];
        const double c = colour.at<cv::Vec3b>(y, x)[k];
        // Alpha 0 leaves the frame's value and alpha 255 gives the paint colour exactly. The sum
        // is truncated once, at the end; truncating both parts separately could come out 1 lower.
        out.at<cv::Vec3b>(y, x)[k] = static_cast<uint8_t>(std::trunc(f * (255 - a) / 255 + c * a / 255));
      }
    }
  }
  return out;
}

// Paints through the manager the way the preview does: press, one move per frame, release.
class PaintThroughManagerTest : public ::testing::Test {
 protected:
  // Without paint mode the press and moves would not draw strokes.
  PaintThroughManagerTest() : manager(kWidth, kHeight, "") { manager.SetPaintMode(true); }

  // The member frame stays available after the call, so a test can check the picture passed in as
  // well as the one returned. The clone keeps a result from changing with later frames.
  cv::Mat Frame(cv::Scalar background = cv::Scalar(10, 20, 30)) {
    frame = cv::Mat(kHeight, kWidth, CV_8UC3, background);
    return manager.ApplyFrame(frame).clone();
  }
  // A stroke through the points, one frame per point (the press point is never part of it).
  void Stroke(std::initializer_list<cv::Point> points) {
    // Pressing at the centre puts the press point away from the strokes. The manager takes up the
    // pointer position when a frame is applied, so a frame follows each move, and one more follows
    // the release.
    manager.PressAt(kWidth / 2, kHeight / 2);
    Frame();
    for (const cv::Point& p : points) {
      manager.MoveTo(p.x, p.y);
      Frame();
    }
    manager.Release();
    Frame();
  }

  CEffectManager manager;
  cv::Mat frame;
};

TEST_F(PaintThroughManagerTest, AStrokeJoinsThePositionsSeenAtSuccessiveFrames) {
  manager.SetBrushColor(200, 100, 50);
  manager.SetBrushWidth(3);
  Stroke({{20, 20}, {100, 20}, {100, 80}});
  const cv::Mat output = Frame();
  // SetBrushColor takes red, green, blue, while pixels are stored as blue, green, red.
  const cv::Vec3b paint(50, 100, 200);
  EXPECT_EQ(output.at<cv::Vec3b>(20, 60), paint);
  EXPECT_EQ(output.at<cv::Vec3b>(50, 100), paint);
  // The point x = 60, y = 50 is the middle of the direct line from (20, 20) to (100, 80), so it
  // would be painted if the corner at (100, 20) were skipped.
  EXPECT_EQ(output.at<cv::Vec3b>(50, 60), cv::Vec3b(10, 20, 30)) << "the corner is not cut";
  EXPECT_EQ(output.at<cv::Vec3b>(100, 20), cv::Vec3b(10, 20, 30));
  // Strokes stay in effect mode, in the preview and in the copy for recordings.
  manager.SetPaintMode(false);
  EXPECT_EQ(Frame().at<cv::Vec3b>(20, 60), paint);
  EXPECT_EQ(frame.at<cv::Vec3b>(20, 60), paint);
}

TEST_F(PaintThroughManagerTest, AClickWithoutMovementDrawsNothing) {
  manager.SetBrushWidth(20);
  manager.PressAt(50, 50);
  Frame();
  Frame();
  manager.Release();
  Frame();
  const cv::Mat output = Frame(cv::Scalar(0, 0, 0));
  // countNonZero takes a single channel, so reshape lays the three channels side by side. On a
  // black frame any paint in the default white would count.
  EXPECT_EQ(cv::countNonZero(output.reshape(1)), 0);
}

TEST_F(PaintThroughManagerTest, ThePressPointIsNotPartOfTheStroke) {
  manager.SetBrushWidth(1);
  manager.PressAt(10, 100);
  Frame();
  manager.MoveTo(50, 50);
  Frame();
  manager.MoveTo(90, 50);
  Frame();
  manager.Release();
  const cv::Mat output = Frame(cv::Scalar(0, 0, 0));
  EXPECT_GT(output.at<cv::Vec3b>(50, 70)[0], 200) << "white by default";
  EXPECT_EQ(output.at<cv::Vec3b>(50, 70)[0], output.at<cv::Vec3b>(50, 70)[2]);
  cv::Mat painted;
  cv::cvtColor(output, painted, cv::COLOR_BGR2GRAY);
  // A line from the press point (10, 100) to (50, 50) would cross these rows, for example at x =
  // 42, y = 60.
  EXPECT_EQ(cv::countNonZero(painted(cv::Rect(0, 60, kWidth, kHeight - 60))), 0);
}

TEST_F(PaintThroughManagerTest, ANewStrokeDoesNotJoinTheLastOne) {
  manager.SetBrushWidth(1);
  manager.PressAt(20, 20);
  for (int x : {20, 60}) {
    manager.MoveTo(x, 20);
    Frame();
  }
  // Release, a new press and a move within one frame time: the second stroke starts fresh.
  manager.Release();
  manager.PressAt(60, 100);
  manager.MoveTo(60, 100);
  Frame();
  manager.MoveTo(100, 100);
  Frame();
  manager.Release();
  const cv::Mat output = Frame(cv::Scalar(0, 0, 0));
  EXPECT_GT(output.at<cv::Vec3b>(100, 80)[0], 200);
  // A segment joining the strokes would run from (60, 20) straight down to (60, 100) and pass
  // through this pixel.
  EXPECT_EQ(output.at<cv::Vec3b>(60, 60), cv::Vec3b(0, 0, 0)) << "no segment between the strokes";
}

// The colour changes in the middle of a drag: the part from x = 20 to 60 stays red, and the part
// from 60 to 100 is blue.
TEST_F(PaintThroughManagerTest, ColourChangesTakeEffectWithTheNextSegment) {
  manager.SetBrushWidth(3);
  manager.SetBrushColor(255, 0, 0);
  manager.PressAt(20, 40);
  for (int x : {20, 60}) {
    manager.MoveTo(x, 40);
    Frame();
  }
  manager.SetBrushColor(0, 0, 255);
  manager.MoveTo(100, 40);
  Frame();
  manager.Release();
  const cv::Mat output = Frame();
  EXPECT_EQ(output.at<cv::Vec3b>(40, 40), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(output.at<cv::Vec3b>(40, 80), cv::Vec3b(255, 0, 0));
}

TEST_F(PaintThroughManagerTest, EraseRemovesOnlyThePixelsUnderItsStroke) {
  manager.SetBrushWidth(9);
  Stroke({{20, 60}, {140, 60}});
  manager.SetEraseMode(true);
  // The eraser keeps the brush width of 9, so it clears about 4 pixels to either side of x = 80.
  // The checks at x = 40 and 120 lie well outside that.
  Stroke({{80, 10}, {80, 110}});
  const cv::Mat output = Frame();
  EXPECT_EQ(output.at<cv::Vec3b>(60, 80), cv::Vec3b(10, 20, 30)) << "erased";
  EXPECT_EQ(output.at<cv::Vec3b>(60, 40), cv::Vec3b(255, 255, 255)) << "kept";
  EXPECT_EQ(output.at<cv::Vec3b>(60, 120), cv::Vec3b(255, 255, 255)) << "kept";
}

TEST_F(PaintThroughManagerTest, ClearRemovesEveryStroke) {
  manager.SetBrushWidth(5);
  Stroke({{20, 20}, {140, 100}});
  manager.ClearPaint();
  const cv::Mat output = Frame();
  EXPECT_EQ(cv::norm(output, cv::Mat(kHeight, kWidth, CV_8UC3, cv::Scalar(10, 20, 30)), cv::NORM_INF), 0);
}

TEST_F(PaintThroughManagerTest, WideBrushAtTheBorderIsClipped) {
  manager.SetBrushWidth(20);
  // The stroke's centre is row 117, so it reaches about 10 rows either way and past the last row,
  // 119. Its ends lie 30 pixels outside the picture, so the corners are fully covered. Row 100, 17
  // above the centre, stays clear.
  Stroke({{-30, kHeight - 3}, {kWidth + 30, kHeight - 3}});
  const cv::Mat output = Frame(cv::Scalar(0, 0, 0));
  EXPECT_EQ(output.at<cv::Vec3b>(kHeight - 1, kWidth - 1), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(output.at<cv::Vec3b>(kHeight - 1, 0), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(output.at<cv::Vec3b>(kHeight - 20, 0), cv::Vec3b(0, 0, 0));
}

TEST(PaintLayerTest, TheBlendMatchesTheReferenceOnAntiAliasedEdges) {
  CPaintLayer layer;
  ASSERT_TRUE(layer.Create(kWidth, kHeight, kEffectTypePaint));
  layer.SetBrushColor(cv::Scalar(30, 140, 250, 0));
  layer.SetBrushWidth(4);
  layer.DrawStroke(10, 15, 150, 97);
  layer.DrawStroke(150, 97, 20, 110);
  const cv::Mat& alpha = layer.GetAlphaMask();
  cv::Mat partial;
  // Alpha between 1 and 254 is where rounding matters; without such pixels the comparison below
  // would prove little.
  cv::inRange(alpha, cv::Scalar(1), cv::Scalar(254), partial);
  EXPECT_GT(cv::countNonZero(partial), 0) << "strokes have anti-aliased edges";
  EXPECT_EQ(alpha.at<uint8_t>(0, 0), 0);

  cv::Mat input(kHeight, kWidth, CV_8UC3);
  cv::randu(input, 0, 256);
  cv::Mat frame = input.clone();
  ASSERT_TRUE(layer.Apply(frame, false));
  // The reference uses the layer's own colour and alpha pictures, so this checks the blend alone
  // and not how strokes are drawn. The input is kept apart because Apply changes the frame in
  // place.
  const cv::Mat expected = ReferenceBlend(input, layer.GetColourPicture(), alpha);
  EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0);
}

TEST(PaintLayerTest, HalfOpaqueEdgeOverAFrame) {
  CPaintLayer layer;
  ASSERT_TRUE(layer.Create(8, 8, kEffectTypePaint));
  layer.DrawStroke(0, 0, 0, 0);  // paint exists, so the layer blends
  // Reach into the layer's pictures (a Mat header shares their pixels) for one exact pixel.
  cv::Mat alpha = layer.GetAlphaMask();
  cv::Mat colour = layer.GetColourPicture();
  alpha.at<uint8_t>(5, 5) = 128;
  colour.at<cv::Vec3b>(5, 5) = cv::Vec3b(200, 200, 200);
  cv::Mat frame(8, 8, CV_8UC3, cv::Scalar::all(100));
  ASSERT_TRUE(layer.Apply(frame, false));
  // 100 * 127 / 255 + 200 * 128 / 255 = 49.80 + 100.39 = 150.19, truncated to 150. Truncating each
  // part first would give 149.
  EXPECT_EQ(frame.at<cv::Vec3b>(5, 5), cv::Vec3b(150, 150, 150));
}

TEST(PaintLayerTest, GeometryAndFailures) {
  CPaintLayer layer;
  EXPECT_EQ(layer.GetType(), kEffectTypePaint);
  cv::Mat frame(10, 10, CV_8UC3, cv::Scalar::all(7));
  EXPECT_FALSE(layer.Apply(frame, false)) << "no pictures yet";
  // A zero width is refused, and the layer still has nothing to apply afterwards.
  EXPECT_FALSE(layer.Create(0, 10, kEffectTypePaint));
  EXPECT_FALSE(layer.Apply(frame, false));
  layer.DrawStroke(0, 0, 5, 5);  // nothing to draw into: no crash

  ASSERT_TRUE(layer.Create(30, 20, kEffectTypePaint));
  EffectRect r;
  ASSERT_TRUE(layer.GetRect(r));
  EXPECT_EQ(r, (EffectRect{0, 0, 30, 20}));
  EXPECT_EQ(layer.HitTest(0, 0), kHitInside);
  EXPECT_EQ(layer.HitTest(29, 19), kHitInside);
  // The right and bottom edges are exclusive: in a layer 30 wide, x = 29 is the last column
  // inside.
  EXPECT_EQ(layer.HitTest(30, 5), kHitNone);
  EXPECT_EQ(layer.HitTest(5, -1), kHitNone);

  cv::Mat grey(10, 10, CV_8UC1, cv::Scalar(3));
  EXPECT_FALSE(layer.Apply(grey, false));
  layer.SetBrushWidth(0);  // drawn 1 pixel wide
  layer.DrawStroke(2, 2, 20, 2);
  EXPECT_GT(layer.GetAlphaMask().at<uint8_t>(2, 10), 200);
  // Row 5 is three rows below the stroke, so it stays empty if the line is really thin.
  EXPECT_EQ(layer.GetAlphaMask().at<uint8_t>(5, 10), 0);
}

}  // namespace
}  // namespace vidorra
