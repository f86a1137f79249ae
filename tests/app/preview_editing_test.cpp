// Editing on the preview with the mouse (move, resize, the drag that outlives a release
// outside, face-anchored effects, cursors) and the paint commands with the mode buttons' looks.

#include "app/PaintController.h"
#include "app/PreviewMouseEditor.h"
#include "browser/CategoryListBox.h"
#include "tests/app/EffectsWindowFixture.h"

namespace vidorra::test {
namespace {

class PreviewEditingTest : public EffectsWindowTest {
 protected:
  // One 100 × 80 effect at (100, 100), picked from the strip.
  void StartWithOneBox() {
    ASSERT_TRUE(folder.AddEffect("Distortions", "box", Box(100, 100, 100, 80), SolidPng(100, 80)));
    StartWithEffects();
    ClickThumbnail(0);
    ASSERT_EQ(FoundBox(), cv::Rect(100, 100, 100, 80));
  }
  Qt::CursorShape Cursor() { return Dialog().cursor().shape(); }
};

TEST_F(PreviewEditingTest, PressDragAndReleaseMoveAnEffect) {
  StartWithOneBox();
  MoveTo(150, 140);
  Press(150, 140);
  EXPECT_EQ(Manager().GetState(), kEditMoving);
  EXPECT_EQ(Cursor(), Qt::SizeAllCursor);
  MoveTo(170, 150);
  MoveTo(180, 160);
  Release(180, 160);
  EXPECT_EQ(Manager().GetState(), kEditSelected);
  EXPECT_EQ(Manager().GetSelection(), 0);
  EXPECT_EQ(FoundBox(), cv::Rect(130, 120, 100, 80));
}

TEST_F(PreviewEditingTest, AnEdgeDragResizesAndStopsAtElevenPixels) {
  StartWithOneBox();
  MoveTo(199, 140);
  Press(199, 140);  // the right edge band
  EXPECT_EQ(Manager().GetState(), kEditResizing);
  EXPECT_EQ(Cursor(), Qt::SizeHorCursor);
  MoveTo(110, 140);  // width 11
  EXPECT_EQ(FoundBox(), cv::Rect(100, 100, 11, 80));
  MoveTo(105, 140);  // width 6: refused, the last point stays at 110
  EXPECT_EQ(FoundBox(), cv::Rect(100, 100, 11, 80));
  MoveTo(120, 140);  // outward again, from the last accepted point
  EXPECT_EQ(FoundBox(), cv::Rect(100, 100, 21, 80));
  Release(120, 140);
  EXPECT_EQ(Manager().GetState(), kEditSelected);
}

TEST_F(PreviewEditingTest, ReleaseOutsideThePreviewKeepsTheDragGoing) {
  StartWithOneBox();
  MoveTo(150, 140);
  Press(150, 140);
  MoveTo(160, 150);
  // Beside the preview, still over the window.
  const QPoint outside(Dialog().GetPreview()->geometry().right() + 10, 400);
  QTest::mouseMove(&Dialog(), outside);
  QTest::mouseRelease(&Dialog(), Qt::LeftButton, {}, outside);
  EXPECT_EQ(Manager().GetState(), kEditMoving);
  MoveTo(200, 200);
  EXPECT_EQ(FoundBox(), cv::Rect(150, 160, 100, 80)) << "the effect still follows the pointer";
  Release(200, 200);
  EXPECT_EQ(Manager().GetState(), kEditSelected);
  MoveTo(250, 250);
  EXPECT_EQ(FoundBox(), cv::Rect(150, 160, 100, 80));
}

TEST_F(PreviewEditingTest, CursorsFollowTheHitCodesOfTheSelectedEffect) {
  const struct {
    HitCode hit;
    Qt::CursorShape shape;
  } cases[] = {{kHitNone, Qt::ArrowCursor},          {kHitInside, Qt::SizeAllCursor},
               {kHitTop, Qt::SizeVerCursor},         {kHitBottom, Qt::SizeVerCursor},
               {kHitLeft, Qt::SizeHorCursor},        {kHitRight, Qt::SizeHorCursor},
               {kHitTopLeft, Qt::SizeFDiagCursor},   {kHitBottomRight, Qt::SizeFDiagCursor},
               {kHitTopRight, Qt::SizeBDiagCursor},  {kHitBottomLeft, Qt::SizeBDiagCursor}};
  for (const auto& c : cases) EXPECT_EQ(CursorForHitCode(c.hit), c.shape) << c.hit;

  StartWithOneBox();
  Press(150, 140);
  Release(150, 140);
  MoveTo(100, 100);
  EXPECT_EQ(Cursor(), Qt::SizeFDiagCursor);
  MoveTo(150, 179);
  EXPECT_EQ(Cursor(), Qt::SizeVerCursor);
  MoveTo(300, 300);
  EXPECT_EQ(Cursor(), Qt::ArrowCursor) << "outside the selected effect";
}

TEST_F(PreviewEditingTest, APressOnAFaceAnchoredEffectSelectsNothing) {
  EffectDescriptor face = Overlay(0);
  face.nWidth = 80;
  face.nHeight = 80;
  ASSERT_TRUE(folder.AddEffect("Faces", "mask", face, SolidPng(80, 80)));
  StartWithEffects(std::string("Still=") + VIDORRA_TEST_DATA_DIR + "/astronaut.png");
  static_cast<CCategoryListBox*>(Dialog().GetControl(kIdCategoryList))->SelectCategory(4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Strip().GetCellCount() == 1; }, 5000));
  ClickThumbnail(0);
  ASSERT_EQ(Manager().GetFaceEffectCount(), 1);
  // Wait until the face is found and the mask lies over it.
  cv::Rect box;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(box = FoundBox()).empty(); }, 15000));
  const cv::Point centre = (box.tl() + box.br()) / 2;
  MoveTo(centre.x, centre.y);
  Press(centre.x, centre.y);
  EXPECT_EQ(Manager().GetSelection(), kSelectionNone);
  EXPECT_EQ(Dialog().cursor().shape(), Qt::ArrowCursor);
  Release(centre.x, centre.y);
  EXPECT_EQ(Manager().GetSelection(), kSelectionNone);
  EXPECT_EQ(Table().GetCurrentIndex(), -1);
}

// ---- Paint ----

class PaintTest : public PreviewEditingTest {
 protected:
  // A stroke along the points, each seen by at least one frame, then the release.
  void Stroke(std::initializer_list<cv::Point> points) {
    const cv::Point first = *points.begin();
    MoveTo(first.x, first.y);
    Press(first.x, first.y);
    for (const cv::Point& p : points) {
      MoveTo(p.x, p.y);
      ASSERT_TRUE(WaitForPasses(2));
    }
    const cv::Point last = *(points.end() - 1);
    Release(last.x, last.y);
    ASSERT_TRUE(WaitForPasses(2));
  }
  // The output picture (the camera's size, 320 × 240 without one) at a working-image point.
  cv::Vec3b OutputAt(int x, int y) {
    cv::Mat output;
    EXPECT_TRUE(Dialog().CopyOutputImage(output));
    return output.at<cv::Vec3b>(y * output.rows / kWorkingHeight, x * output.cols / kWorkingWidth);
  }
  // Rows of column x of the preview picture brighter than half.
  int ThicknessAt(int x, int fromY, int toY) {
    const cv::Mat picture = PreviewPicture();
    int rows = 0;
    for (int y = fromY; y < toY; ++y) rows += picture.at<cv::Vec3b>(y, x)[1] > 128 ? 1 : 0;
    return rows;
  }
};

TEST_F(PaintTest, ADragInPaintModePaintsAStrokeIntoTheOutputAndTheReleaseEndsIt) {
  StartWithEffects();
  Click(kIdPaint);
  Click(kIdBrush5);  // 10 pixels wide
  Stroke({{100, 100}, {110, 100}, {250, 100}});
  EXPECT_EQ(OutputAt(180, 100), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(OutputAt(180, 200), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(Manager().GetSelection(), kSelectionNone) << "the release ends the stroke";
  EXPECT_EQ(Manager().GetState(), kEditIdle);
  // Movement after the release paints nothing.
  MoveTo(180, 200);
  ASSERT_TRUE(WaitForPasses(2));
  MoveTo(250, 200);
  ASSERT_TRUE(WaitForPasses(2));
  EXPECT_EQ(OutputAt(220, 200), cv::Vec3b(0, 0, 0));

  // The colour chooser's colour (opened on black) paints the next stroke.
  Dialog().GetPaintController()->SetColorChooser([](const QColor&) { return std::optional<QColor>(QColor(255, 0, 0)); });
  Click(kIdColor);
  Stroke({{100, 250}, {110, 250}, {250, 250}});
  EXPECT_EQ(OutputAt(180, 250), cv::Vec3b(0, 0, 255));
  Dialog().GetPaintController()->SetColorChooser([](const QColor&) { return std::optional<QColor>(); });
  Click(kIdColor);  // cancelled: the colour stays
  Stroke({{100, 300}, {110, 300}, {250, 300}});
  EXPECT_EQ(OutputAt(180, 300), cv::Vec3b(0, 0, 255));

  // Erase takes away only what it passes over; clear paint takes the rest.
  Click(kIdErase);
  Click(kIdBrush6);
  Stroke({{170, 80}, {170, 90}, {170, 120}});
  EXPECT_EQ(OutputAt(170, 100), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(OutputAt(220, 100), cv::Vec3b(255, 255, 255));
  Click(kIdBrush);
  Click(kIdClearPaint);
  ASSERT_TRUE(WaitForPasses(2));
  EXPECT_EQ(OutputAt(220, 100), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(OutputAt(180, 250), cv::Vec3b(0, 0, 0));
}

TEST_F(PaintTest, TheSixBrushesPaintOneOneTwoFiveTenAndTwentyPixelsWide) {
  StartWithEffects();
  Click(kIdPaint);
  const int brushes[6] = {kIdBrush1, kIdBrush2, kIdBrush3, kIdBrush4, kIdBrush5, kIdBrush6};
  int thickness[6] = {};
  for (int i = 0; i < 6; ++i) {
    const int y = 30 + 55 * i;
    Click(brushes[i]);
    Stroke({{50, y}, {60, y}, {300, y}});
    thickness[i] = ThicknessAt(200, y - 25, y + 25);
    // Anti-aliased edges add up to two rows beyond the width.
    EXPECT_GE(thickness[i], kBrushWidths[i]) << "brush" << i + 1;
    EXPECT_LE(thickness[i], kBrushWidths[i] + 2) << "brush" << i + 1;
  }
  EXPECT_EQ(thickness[0], thickness[1]) << "brush1 and brush2 are the same width";
  EXPECT_EQ(kBrushWidths[0], 1);
  EXPECT_EQ(kBrushWidths[1], 1);
  EXPECT_EQ(kBrushWidths[2], 2);
  EXPECT_EQ(kBrushWidths[3], 5);
  EXPECT_EQ(kBrushWidths[4], 10);
  EXPECT_EQ(kBrushWidths[5], 20);
}

TEST_F(PaintTest, InPaintModeEffectsCanBeNeitherSelectedNorMoved) {
  StartWithOneBox();
  Click(kIdPaint);
  Stroke({{150, 140}, {160, 140}, {190, 170}});
  EXPECT_EQ(Manager().GetSelection(), kSelectionNone);
  Click(kIdEffect);
  EXPECT_EQ(FoundBox(), cv::Rect(100, 100, 100, 80));
}

TEST_F(PaintTest, TheModeButtonsSwapTheirBitmaps) {
  StartWithEffects();
  auto files = [&](int id) { return static_cast<CHoverButton*>(Dialog().GetControl(id))->GetSkinFiles(); };
  const QString skin = Dialog().GetSkinDir();
  const std::array<QString, 3> effectOwn = {skin + "effect_normal.bmp", skin + "effect_hover.bmp",
                                            skin + "effect_click.bmp"};
  const std::array<QString, 3> paintOwn = {skin + "paint_normal.bmp", skin + "paint_hover.bmp",
                                           skin + "paint_click.bmp"};
  const std::array<QString, 3> effectActive = {skin + "effect_click.bmp", skin + "effect_click.bmp",
                                               skin + "effect_click.bmp"};
  const std::array<QString, 3> paintActive = {skin + "paint_click.bmp", skin + "paint_click.bmp",
                                              skin + "paint_click.bmp"};
  // At start-up both carry their ordinary bitmaps, though the window starts in effect mode.
  EXPECT_EQ(files(kIdEffect), effectOwn);
  EXPECT_EQ(files(kIdPaint), paintOwn);
  EXPECT_FALSE(Manager().GetPaintMode());

  const struct {
    int pressed;
    bool paintMode;
  } presses[] = {{kIdEffect, false}, {kIdPaint, true}, {kIdPaint, true}, {kIdEffect, false}};
  for (const auto& p : presses) {
    Click(p.pressed);
    EXPECT_EQ(Manager().GetPaintMode(), p.paintMode);
    EXPECT_EQ(files(kIdEffect), p.paintMode ? effectOwn : effectActive);
    EXPECT_EQ(files(kIdPaint), p.paintMode ? paintActive : paintOwn);
  }
  // The pressed look shows in every state of the active button.
  auto* effect = static_cast<CHoverButton*>(Dialog().GetControl(kIdEffect));
  EXPECT_TRUE(effect->HasBitmap(CHoverButton::State::kNormal));
}

}  // namespace
}  // namespace vidorra::test
