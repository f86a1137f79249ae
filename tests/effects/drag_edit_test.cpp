// Mouse editing on the preview through CEffectManager: the drag steps, the resize handles
// with their 11-pixel floor, and the press / move / release gestures.

#include <gtest/gtest.h>

#include <memory>

#include "effects/manager/EffectManager.h"
#include "effects/ImageEffect.h"
#include "tests/effects/ManagerTestEffects.h"

namespace vidorra {
namespace {

// Presses at (300, 300) below land inside this preview but outside the effects' boxes.
constexpr int kWidth = 480;
constexpr int kHeight = 360;

class DragEditTest : public ::testing::Test {
 protected:
  // Paint mode is switched off because it sends a press to the paint layer, as the last test
  // shows, and the other tests need presses to reach the effects.
  DragEditTest() : manager(kWidth, kHeight, "") { manager.SetPaintMode(false); }

  // An image effect (3-pixel edge bands) at box; returns it, borrowed.
  CEffect* AddImageEffect(cv::Rect box) {
    auto effect = std::make_unique<CImageEffect>();
    effect->SetPosition(box.x, box.y);
    effect->SetSize(box.width, box.height);
    // The plain pointer has to be read before the move below empties effect. It is borrowed, so it
    // is good only while the manager keeps the effect.
    CEffect* raw = effect.get();
    std::unique_ptr<CEffect> owned = std::move(effect);
    EXPECT_TRUE(manager.InsertEffect(owned, -1));
    return raw;
  }
  static cv::Rect RectOf(const CEffect& effect) {
    EffectRect r;
    EXPECT_TRUE(effect.GetRect(r));
    // The right and bottom edges are exclusive: a box at x 50 with width 100 has right = 150, and
    // 150 - 50 gives 100 back.
    return cv::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  // Starts a resize with the given handle directly, as the window's press would.
  void StartResize(HitCode handle, cv::Point from) {
    // No hit test runs here, so a test can set any handle, even kHitNone. The next DragResize
    // measures its step from the point given as from. A failed ASSERT leaves only this helper, not
    // the calling test.
    ASSERT_TRUE(manager.SelectEffect(0));
    manager.SetState(kEditResizing);
    manager.SetHandle(handle);
    manager.SetLastPoint(from.x, from.y);
  }

  CEffectManager manager;
};

TEST_F(DragEditTest, DraggingTheTopLeftCornerResizesFromThatCorner) {
  CEffect* effect = AddImageEffect({50, 50, 100, 100});
  manager.PressAt(50, 50);
  EXPECT_EQ(manager.GetState(), kEditResizing);
  EXPECT_EQ(manager.GetSelection(), 0);
  manager.MoveTo(60, 70);
  // The drag is (+10, +20). Left and top follow it to 60 and 70 while right and bottom stay at
  // 150, which leaves 90 × 80.
  EXPECT_EQ(RectOf(*effect), cv::Rect(60, 70, 90, 80));
  manager.Release();
  EXPECT_EQ(manager.GetState(), kEditSelected);
  EXPECT_EQ(manager.GetSelection(), 0);
}

TEST_F(DragEditTest, EveryHandleMovesItsOwnEdges) {
  struct Case {
    HitCode handle;
    cv::Rect after;  // from 100 × 100 at (50, 50), dragged by (+10, +20)
  };
  // Left and top handles shift the position and take the same amount off the size, so the opposite
  // edge stays put: kHitLeft gives x 60 and width 90, still ending at 150. Right and bottom
  // handles change only the size.
  const Case cases[] = {
      {kHitTop, {50, 70, 100, 80}},       {kHitBottom, {50, 50, 100, 120}},
      {kHitLeft, {60, 50, 90, 100}},      {kHitRight, {50, 50, 110, 100}},
      {kHitTopLeft, {60, 70, 90, 80}},    {kHitTopRight, {50, 70, 110, 80}},
      {kHitBottomLeft, {60, 50, 90, 120}}, {kHitBottomRight, {50, 50, 110, 120}},
  };
  CEffect* effect = AddImageEffect({50, 50, 100, 100});
  for (const Case& c : cases) {
    // The cases share one effect, so its box is reset before each of them.
    effect->SetPosition(50, 50);
    effect->SetSize(100, 100);
    StartResize(c.handle, {200, 200});
    EXPECT_TRUE(manager.DragResize(210, 220)) << "handle " << c.handle;
    EXPECT_EQ(RectOf(*effect), c.after) << "handle " << c.handle;
  }
  // A handle that names no edge changes nothing.
  StartResize(kHitNone, {200, 200});
  EXPECT_FALSE(manager.DragResize(210, 220));
  // This is the box the last case, kHitBottomRight, left behind, as nothing resets it after the
  // loop.
  EXPECT_EQ(RectOf(*effect), cv::Rect(50, 50, 110, 120));
}

TEST_F(DragEditTest, ResizingStopsAtElevenPixelsAndResumesFromTheLastAcceptedPoint) {
  CEffect* effect = AddImageEffect({100, 100, 20, 20});
  StartResize(kHitRight, {120, 110});
  // From 120 to 111 is -9, and 20 - 9 = 11 is the smallest width accepted.
  EXPECT_TRUE(manager.DragResize(111, 110));
  EXPECT_EQ(RectOf(*effect), cv::Rect(100, 100, 11, 20));
  EXPECT_FALSE(manager.DragResize(110, 110)) << "10 pixels is too narrow";
  EXPECT_FALSE(manager.DragResize(105, 110));
  EXPECT_EQ(RectOf(*effect), cv::Rect(100, 100, 11, 20));
  // Back outward: measured from 111, the last accepted point, not from 105.
  EXPECT_TRUE(manager.DragResize(116, 110));
  // 116 - 111 = 5 and 11 + 5 = 16. Had the refused point 105 been stored, the step would be 11 and
  // the width 22.
  EXPECT_EQ(RectOf(*effect), cv::Rect(100, 100, 16, 20));

  // The same floor from the other side, where the position moves too.
  effect->SetPosition(100, 100);
  effect->SetSize(20, 20);
  StartResize(kHitTop, {110, 100});
  EXPECT_FALSE(manager.DragResize(110, 110));
  // The refused step left the last point at y 100, so this one is +9: the top goes to 109, the
  // height to 11, and the bottom stays at 120.
  EXPECT_TRUE(manager.DragResize(110, 109));
  EXPECT_EQ(RectOf(*effect), cv::Rect(100, 109, 20, 11));
}

TEST_F(DragEditTest, DragStepsNeedTheirState) {
  CEffect* effect = AddImageEffect({50, 50, 100, 100});
  ASSERT_TRUE(manager.SelectEffect(0));
  manager.SetState(kEditSelected);
  manager.SetLastPoint(60, 60);
  EXPECT_FALSE(manager.DragMove(70, 70));
  EXPECT_FALSE(manager.DragResize(70, 70));
  EXPECT_EQ(RectOf(*effect), cv::Rect(50, 50, 100, 100));
  manager.DeselectEffect();
  manager.SetState(kEditResizing);
  EXPECT_FALSE(manager.DragResize(70, 70)) << "nothing selected";
  manager.SetState(kEditMoving);
  EXPECT_TRUE(manager.DragMove(70, 70)) << "a move with nothing selected succeeds and does nothing";
  EXPECT_EQ(RectOf(*effect), cv::Rect(50, 50, 100, 100));
}

TEST_F(DragEditTest, PressInsideAndDragMovesTheEffect) {
  CEffect* effect = AddImageEffect({50, 50, 100, 100});
  manager.PressAt(100, 100);
  EXPECT_EQ(manager.GetState(), kEditMoving);
  EXPECT_EQ(manager.GetCursorHitCode(100, 100), kHitInside);
  manager.MoveTo(110, 95);
  manager.MoveTo(130, 90);
  // The steps (+10, -5) and (+20, -5) add up to (+30, -10), each measured from the point before
  // it.
  EXPECT_EQ(RectOf(*effect), cv::Rect(80, 40, 100, 100));
  manager.PressAt(0, 0);  // a press during a drag changes nothing
  EXPECT_EQ(manager.GetState(), kEditMoving);
  manager.Release();
  EXPECT_EQ(manager.GetState(), kEditSelected);
  EXPECT_TRUE(effect->IsSelected());
  manager.MoveTo(200, 200);  // no drag any more
  EXPECT_EQ(RectOf(*effect), cv::Rect(80, 40, 100, 100));
}

TEST_F(DragEditTest, PressOnEmptyPreviewDropsTheSelection) {
  CEffect* effect = AddImageEffect({50, 50, 100, 100});
  manager.PressAt(100, 100);
  manager.Release();
  ASSERT_EQ(manager.GetSelection(), 0);
  manager.PressAt(300, 300);
  EXPECT_EQ(manager.GetState(), kEditIdle);
  EXPECT_EQ(manager.GetSelection(), kSelectionNone);
  EXPECT_FALSE(effect->IsSelected());
  EXPECT_EQ(manager.GetCursorHitCode(100, 100), kHitNone);
}

TEST_F(DragEditTest, PressOnAFaceEffectSelectsNothing) {
  CEffect* under = AddImageEffect({50, 50, 100, 100});
  std::unique_ptr<CEffect> face =
      test::MakeBox("face", {80, 80, 40, 40}, {.type = kEffectTypeFace});
  ASSERT_TRUE(manager.InsertEffect(face, -1));
  manager.PressAt(100, 100);
  EXPECT_EQ(manager.GetSelection(), kSelectionNone);
  // Moving after the press shows that no drag was started on either effect.
  manager.MoveTo(120, 120);
  EXPECT_EQ(RectOf(*under), cv::Rect(50, 50, 100, 100)) << "the effect under the face stays put";
  manager.Release();
  // Beside the face effect the one under it can still be picked.
  manager.PressAt(60, 100);
  EXPECT_EQ(manager.GetSelection(), 0);
}

TEST_F(DragEditTest, InPaintModeEveryPressGoesToThePaintLayer) {
  CEffect* effect = AddImageEffect({50, 50, 100, 100});
  manager.SetPaintMode(true);
  manager.PressAt(100, 100);
  EXPECT_EQ(manager.GetSelection(), kSelectionPaintLayer);
  EXPECT_EQ(manager.GetState(), kEditMoving);
  EXPECT_EQ(manager.GetCursorHitCode(100, 100), kHitNone) << "painting keeps the normal cursor";
  manager.MoveTo(120, 120);
  EXPECT_EQ(RectOf(*effect), cv::Rect(50, 50, 100, 100));
  manager.Release();
  // Ending a paint stroke goes back to idle with no selection, whereas releasing a dragged effect
  // leaves it selected.
  EXPECT_EQ(manager.GetState(), kEditIdle);
  EXPECT_EQ(manager.GetSelection(), kSelectionNone);
  manager.SetPaintMode(false);
  manager.PressAt(100, 100);
  EXPECT_EQ(manager.GetSelection(), 0);
}

}  // namespace
}  // namespace vidorra
