// CEffectManager: the list and its index rules, deferred deletion and compaction, the
// selection and its news, the face effect count and the selection frame.

#include "effects/manager/EffectManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/effects/ManagerTestEffects.h"

namespace vidorra {
namespace {

using test::BoxLog;
using test::BoxOptions;
using test::MakeBox;

// Width and height differ so that a test mixing up x and y, or rows and columns, fails.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

using Names = std::vector<std::string>;

// Each handler records the news before it calls the optional hook, so a hook that reads finished
// or selectionChanges already sees the current event counted. An empty hook is skipped, because
// calling an empty std::function throws.
class RecordingEvents : public IEffectEvents {
 public:
  void OnEffectFinished(std::string effectName) override {
    finished.push_back(effectName);
    if (onFinished) onFinished(effectName);
  }
  void OnEffectSelectionChanged() override {
    ++selectionChanges;
    if (onSelection) onSelection();
  }
  std::vector<std::string> finished;
  int selectionChanges = 0;
  std::function<void(const std::string&)> onFinished;
  std::function<void()> onSelection;
};

// The member order matters: the manager is given the addresses of clock and events, so both are
// declared before it and outlive it on destruction.
class EffectManagerTest : public ::testing::Test {
 protected:
  EffectManagerTest() : manager(kWidth, kHeight, "", EffectContext{&clock, &events}) {
    // With paint mode on, a point inside the picture that hits no effect yields the paint layer.
    // Turning it off lets the tests expect kSelectionNone for a miss; tests about painting turn it
    // on themselves.
    manager.SetPaintMode(false);
  }

  // Appends a box and checks that the manager took it.
  void Add(const std::string& name, cv::Rect box = {10, 10, 20, 20}, BoxOptions options = {},
           std::shared_ptr<BoxLog> log = std::make_shared<BoxLog>()) {
    // InsertEffect takes the pointer by reference and empties it on success, so it needs a named
    // variable and not a temporary.
    std::unique_ptr<CEffect> effect = MakeBox(name, box, options, std::move(log));
    // A failed ASSERT returns from Add only, not from the test that called it, so the test carries
    // on after the failure is reported.
    ASSERT_TRUE(manager.InsertEffect(effect, -1));
  }
  // Every pass starts from a black picture, so whatever is found in frame afterwards was drawn by
  // that pass alone. The member frame is the input that the manager draws on, while the returned
  // image is its separate output; several tests compare the two.
  const cv::Mat& Frame() {
    frame = cv::Mat::zeros(kHeight, kWidth, CV_8UC3);
    return manager.ApplyFrame(frame);
  }

  CManualClock clock;
  RecordingEvents events;
  CEffectManager manager;
  cv::Mat frame;
};

TEST_F(EffectManagerTest, InsertFollowsTheIndexRules) {
  // The index -1 appends, and 0 up to count - 1 inserts before that entry. With two entries, 2 is
  // already refused, so appending works through -1 and not through the count.
  struct Case {
    int index;
    bool taken;
    Names after;
  };
  // Starting from [a, b] each time.
  const Case cases[] = {
      {-1, true, {"a", "b", "new"}},  {0, true, {"new", "a", "b"}}, {1, true, {"a", "new", "b"}},
      {2, false, {"a", "b"}},         {-2, false, {"a", "b"}},      {100, false, {"a", "b"}},
  };
  for (const Case& c : cases) {
    // A fresh manager for each case keeps an accepted insertion from changing the starting list of
    // the next one.
    CEffectManager m(kWidth, kHeight, "");
    for (const char* name : {"a", "b"}) {
      std::unique_ptr<CEffect> e = MakeBox(name, {0, 0, 5, 5});
      ASSERT_TRUE(m.InsertEffect(e, -1));
    }
    std::unique_ptr<CEffect> effect = MakeBox("new", {0, 0, 5, 5});
    EXPECT_EQ(m.InsertEffect(effect, c.index), c.taken) << "index " << c.index;
    EXPECT_EQ(effect == nullptr, c.taken) << "a refused effect stays with the caller";
    EXPECT_EQ(m.GetEffectNames(), c.after) << "index " << c.index;
  }
  // A null effect is refused even at the otherwise valid index -1, and the list stays empty.
  std::unique_ptr<CEffect> none;
  EXPECT_FALSE(manager.InsertEffect(none, -1));
  EXPECT_EQ(manager.GetEffectCount(), 0);
}

TEST_F(EffectManagerTest, InsertedEffectsGetTheClockAndReportThroughTheManager) {
  std::unique_ptr<CEffect> effect = MakeBox("a", {0, 0, 5, 5});
  // The raw pointer has to be taken before the insertion, which leaves the unique_ptr null. It
  // stays valid because the manager then owns the effect.
  CEffect* raw = effect.get();
  ASSERT_TRUE(manager.InsertEffect(effect, -1));
  EXPECT_EQ(raw->GetContext().clock, &clock);
  EXPECT_NE(raw->GetContext().events, nullptr);
}

TEST_F(EffectManagerTest, InsertBelowTheSelectionKeepsTheSameEffectSelected) {
  Add("a");
  Add("b");
  ASSERT_TRUE(manager.SelectEffect(1));
  std::unique_ptr<CEffect> effect = MakeBox("new", {0, 0, 5, 5});
  ASSERT_TRUE(manager.InsertEffect(effect, 0));
  // The selection is an index, so inserting at 0 pushes b from 1 to 2 and the index must follow.
  // Selecting b by name afterwards confirms that 2 really is b.
  EXPECT_EQ(manager.GetSelection(), 2);
  ASSERT_TRUE(manager.SelectEffectByName("b"));
  EXPECT_EQ(manager.GetSelection(), 2);
}

TEST_F(EffectManagerTest, SameNameTwiceRemovesTheLowerAndSelectsTheUpper) {
  auto lower = std::make_shared<BoxLog>();
  auto upper = std::make_shared<BoxLog>();
  Add("pkg", {0, 0, 10, 10}, {}, lower);
  Add("other");
  Add("pkg", {0, 0, 10, 10}, {}, upper);

  // Selection by name searches from the top, so it finds index 2, while removal by name below
  // takes index 0. The two logs tell the equally named effects apart.
  ASSERT_TRUE(manager.SelectEffectByName("pkg"));
  EXPECT_EQ(manager.GetSelection(), 2);

  manager.RemoveEffectByName("pkg");
  EXPECT_EQ(manager.GetEffectCount(), 3) << "removal waits for the next frame";
  EXPECT_FALSE(lower->destroyed);
  // The pass deletes index 0, which leaves other at 0 and the selected pkg at 1.
  Frame();
  EXPECT_TRUE(lower->destroyed);
  EXPECT_FALSE(upper->destroyed);
  EXPECT_EQ(manager.GetEffectNames(), (Names{"other", "pkg"}));
  EXPECT_EQ(manager.GetSelection(), 1) << "the selection follows its effect down the list";
  EXPECT_EQ(manager.GetState(), kEditIdle) << "removing another effect leaves the state alone";

  // A second removal before any frame takes the other copy, not the already marked one.
  manager.RemoveEffectByName("pkg");
  // The list is now other, pkg. The call before this one marks the last pkg, so this one finds no
  // live match and must leave other alone.
  manager.RemoveEffectByName("pkg");
  Frame();
  EXPECT_EQ(manager.GetEffectNames(), (Names{"other"}));
  EXPECT_EQ(manager.GetSelection(), kSelectionNone);
  EXPECT_FALSE(manager.SelectEffectByName("pkg"));
  EXPECT_FALSE(manager.SelectEffectByName(""));
}

TEST_F(EffectManagerTest, CompactionKeepsOrderAndMovesTheSelection) {
  std::vector<std::shared_ptr<BoxLog>> logs;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    logs.push_back(std::make_shared<BoxLog>());
    Add(name, {0, 0, 5, 5}, {}, logs.back());
  }
  ASSERT_TRUE(manager.SelectEffect(3));  // d
  // A state other than idle is set so that the later check can tell a kept state from one that was
  // reset.
  manager.SetState(kEditSelected);
  manager.RemoveEffectByName("a");
  manager.RemoveEffectByName("c");
  Frame();
  EXPECT_EQ(manager.GetEffectNames(), (Names{"b", "d", "e"}));
  // Two deleted entries, a at 0 and c at 2, lay below d at 3, so the selection moves to 3 - 2 = 1.
  EXPECT_EQ(manager.GetSelection(), 1);
  EXPECT_EQ(manager.GetState(), kEditSelected);
  EXPECT_EQ(logs[0]->applies, 0) << "a marked effect is deleted, not drawn";
  EXPECT_EQ(logs[1]->applies, 1);
}

TEST_F(EffectManagerTest, LosingTheSelectedEffectDropsTheSelection) {
  // The selected effect can go in three ways: removed by name, removed with all the others, or
  // finished by itself. All must end with no selection and the idle state.
  enum class Loss { kByName, kAll, kFinishes };
  for (Loss loss : {Loss::kByName, Loss::kAll, Loss::kFinishes}) {
    CEffectManager m(kWidth, kHeight, "");
    BoxOptions options;
    // The effect finishes during its first pass, so it is still in the list after that pass and is
    // deleted by the next.
    if (loss == Loss::kFinishes) options.finishAfter = 1;
    std::unique_ptr<CEffect> other = MakeBox("other", {0, 0, 5, 5});
    std::unique_ptr<CEffect> target = MakeBox("target", {0, 0, 5, 5}, options);
    ASSERT_TRUE(m.InsertEffect(target, -1));
    ASSERT_TRUE(m.InsertEffect(other, -1));
    ASSERT_TRUE(m.SelectEffectByName("target"));
    m.SetState(kEditSelected);
    if (loss == Loss::kByName) m.RemoveEffectByName("target");
    if (loss == Loss::kAll) m.RemoveAllEffects();
    cv::Mat f = cv::Mat::zeros(kHeight, kWidth, CV_8UC3);
    m.ApplyFrame(f);  // draws the finishing effect a last time
    m.ApplyFrame(f);  // deletes it
    EXPECT_EQ(m.GetSelection(), kSelectionNone);
    EXPECT_EQ(m.GetState(), kEditIdle);
    // Only kAll takes the other effect too; in the remaining cases it is the one entry left.
    EXPECT_EQ(m.GetEffectCount(), loss == Loss::kAll ? 0 : 1);
  }
}

TEST_F(EffectManagerTest, SelectionRules) {
  Add("overlay");
  Add("face", {10, 10, 20, 20}, {.type = kEffectTypeFace});
  EXPECT_FALSE(manager.SelectEffect(1)) << "a face-anchored effect is never selected";
  // The list has two entries, so 2 is one past the end.
  EXPECT_FALSE(manager.SelectEffect(2));
  EXPECT_FALSE(manager.SelectEffect(-3));
  EXPECT_FALSE(manager.SelectEffect(kSelectionNone));
  EXPECT_EQ(manager.GetSelection(), kSelectionNone);
  EXPECT_EQ(manager.GetSelectedType(), -1);
  EXPECT_EQ(manager.GetSelectedName(), "");

  ASSERT_TRUE(manager.SelectEffect(0));
  EXPECT_EQ(manager.GetSelectedName(), "overlay");
  ASSERT_TRUE(manager.SelectEffect(kSelectionPaintLayer));
  EXPECT_EQ(manager.GetSelectedType(), kEffectTypePaint);
  EXPECT_EQ(manager.GetSelectedName(), "") << "the paint layer has no package";
  ASSERT_TRUE(manager.SelectEffect(0));
  EXPECT_EQ(manager.GetSelectedType(), kEffectTypeAnimation);
  manager.DeselectEffect();
  EXPECT_EQ(manager.GetSelection(), kSelectionNone);
  // The point lies inside the overlay's box, which spans 10 to 29, yet the hit code is none
  // because nothing is selected.
  EXPECT_EQ(manager.GetSelectedHitCode(15, 15), kHitNone);

  manager.RemoveEffectByName("overlay");
  EXPECT_FALSE(manager.SelectEffect(0)) << "an effect marked for deletion is not selected";
}

TEST_F(EffectManagerTest, FindEffectAtTakesTheTopLiveEffectOrThePaintLayer) {
  Add("low", {0, 0, 50, 50});
  Add("high", {20, 20, 50, 50});
  // low covers 0 to 49 and high covers 20 to 69 on both axes. The point (30, 30) is in both and
  // goes to the upper entry, (5, 5) is only in low, and (100, 100) is in neither.
  EXPECT_EQ(manager.FindEffectAt(30, 30), 1);
  EXPECT_EQ(manager.FindEffectAt(5, 5), 0);
  EXPECT_EQ(manager.FindEffectAt(100, 100), kSelectionNone);
  manager.RemoveEffectByName("high");
  EXPECT_EQ(manager.FindEffectAt(30, 30), 0) << "a marked effect is no longer under the pointer";
  manager.SetPaintMode(true);
  EXPECT_EQ(manager.FindEffectAt(100, 100), kSelectionPaintLayer);
  // The last column is kWidth - 1, so x = kWidth is already outside and even paint mode gives no
  // hit.
  EXPECT_EQ(manager.FindEffectAt(kWidth, 0), kSelectionNone) << "outside the picture";
}

TEST_F(EffectManagerTest, FaceEffectCountFollowsInsertionAndDeletion) {
  Add("face1", {0, 0, 5, 5}, {.type = kEffectTypeFace});
  Add("overlay");
  Add("face2", {0, 0, 5, 5}, {.type = kEffectTypeFace});
  std::unique_ptr<CEffect> refused = MakeBox("face3", {0, 0, 5, 5}, {.type = kEffectTypeFace});
  // Index 7 is beyond the three entries. The refused face effect must not be counted, so the count
  // stays at 2.
  EXPECT_FALSE(manager.InsertEffect(refused, 7));
  EXPECT_EQ(manager.GetFaceEffectCount(), 2);

  manager.RemoveEffectByName("face1");
  manager.RemoveEffectByName("overlay");
  EXPECT_EQ(manager.GetFaceEffectCount(), 2) << "a marked effect counts until it is deleted";
  Frame();
  // face1 and overlay are both deleted in this pass, but only the face effect lowers the count,
  // from 2 to 1.
  EXPECT_EQ(manager.GetFaceEffectCount(), 1);
  manager.RemoveAllEffects();
  Frame();
  EXPECT_EQ(manager.GetFaceEffectCount(), 0);
}

TEST_F(EffectManagerTest, FaceEffectsStayUndrawnWithoutAFace) {
  auto log = std::make_shared<BoxLog>();
  Add("face", {0, 0, 5, 5}, {.type = kEffectTypeFace}, log);  // no cascade: never a face
  auto overlay = std::make_shared<BoxLog>();
  Add("overlay", {0, 0, 5, 5}, {}, overlay);
  Frame();
  Frame();
  EXPECT_EQ(log->applies, 0);
  // The overlay sits above the face effect and is drawn in both passes, which shows that the face
  // effect is skipped and does not end the pass.
  EXPECT_EQ(overlay->applies, 2);
}

TEST_F(EffectManagerTest, AFailedApplyEndsThePass) {
  auto first = std::make_shared<BoxLog>();
  auto failing = std::make_shared<BoxLog>();
  auto after = std::make_shared<BoxLog>();
  auto markedAfter = std::make_shared<BoxLog>();
  Add("first", {0, 0, 5, 5}, {}, first);
  Add("failing", {0, 0, 5, 5}, {.applyResult = false}, failing);
  Add("after", {0, 0, 5, 5}, {}, after);
  Add("marked", {0, 0, 5, 5}, {}, markedAfter);
  manager.SetPaintMode(true);
  ASSERT_TRUE(manager.SelectEffect(2));
  manager.SetState(kEditSelected);
  manager.RemoveEffectByName("marked");

  // Paint a stroke so that the paint layer's part of the pass shows.
  manager.SetBrushWidth(5);
  // The pointer goes from (50, 60) to (70, 60) with a pass after each move, so the stroke runs
  // along row 60 and crosses the pixel (60, 60) checked below.
  manager.PressAt(50, 60);
  manager.MoveTo(50, 60);
  Frame();
  manager.MoveTo(70, 60);
  Frame();
  manager.Release();
  const cv::Mat& output = Frame();

  // Three passes ran. Each draws first, calls failing and stops there, so after is never reached.
  EXPECT_EQ(first->applies, 3);
  EXPECT_EQ(failing->applies, 3);
  EXPECT_EQ(after->applies, 0);
  EXPECT_FALSE(markedAfter->destroyed) << "entries after the failure are not examined";
  // The marked entry lies above the failure, so it is not deleted and all four entries remain.
  EXPECT_EQ(manager.GetEffectCount(), 4);
  EXPECT_EQ(output.at<cv::Vec3b>(60, 60), cv::Vec3b(255, 255, 255)) << "the paint layer still follows";
  EXPECT_EQ(frame.at<cv::Vec3b>(60, 60), cv::Vec3b(255, 255, 255));
}

TEST_F(EffectManagerTest, EmptyListReturnsACopyOfTheFrame) {
  cv::Mat input(kHeight, kWidth, CV_8UC3);
  // The upper bound of randu is exclusive, so this fills all values from 0 to 255 and any altered
  // pixel shows. ApplyFrame is called directly because Frame would replace the picture with black.
  cv::randu(input, 0, 256);
  frame = input.clone();
  const cv::Mat& output = manager.ApplyFrame(frame);
  EXPECT_EQ(cv::norm(frame, input, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(output, input, cv::NORM_INF), 0);
  // Different data pointers prove that the output has its own buffer and does not share the
  // input's pixels.
  EXPECT_NE(output.data, frame.data);
}

// The pixels that hold the grey selection colour.
cv::Mat GreyPixels(const cv::Mat& image) {
  cv::Mat grey;
  // Equal lower and upper bounds make this an exact match on all three channels. The mask holds
  // 255 where the colour matches and 0 elsewhere.
  cv::inRange(image, cv::Scalar::all(kSelectionFrameGrey), cv::Scalar::all(kSelectionFrameGrey), grey);
  return grey;
}

TEST_F(EffectManagerTest, SelectionFrameIsABorderBandOutsideRowAndColumnZero) {
  // At (0, 0) the band touches row 0 and column 0; the effect draws nothing itself.
  Add("corner", {0, 0, 20, 10});
  ASSERT_TRUE(manager.SelectEffect(0));
  const cv::Mat& output = Frame();

  cv::Mat expected = cv::Mat::zeros(kHeight, kWidth, CV_8UC1);
  // The box covers x 0 to 19 and y 0 to 9 with a band 3 wide, so the band takes columns 0 to 2 and
  // 17 to 19 and rows 0 to 2 and 7 to 9. Both loops start at 1 because row 0 and column 0 stay
  // without the frame colour.
  for (int y = 1; y < 10; ++y) {
    for (int x = 1; x < 20; ++x) {
      if (x < 3 || x >= 17 || y < 3 || y >= 7) expected.at<uint8_t>(y, x) = 255;
    }
  }
  EXPECT_EQ(cv::norm(GreyPixels(frame), expected, cv::NORM_INF), 0);
  EXPECT_EQ(cv::countNonZero(GreyPixels(output)), 0) << "the returned copy has no frame";
}

TEST_F(EffectManagerTest, SelectionFrameIsClippedToThePicture) {
  // The box starts at (155, 115), so only 5 by 5 of its pixels are inside the picture. Without the
  // 2 by 2 interior corner, 25 - 4 = 21 band pixels remain.
  Add("edge", {kWidth - 5, kHeight - 5, 20, 20});
  ASSERT_TRUE(manager.SelectEffect(0));
  Frame();
  cv::Mat grey = GreyPixels(frame);
  // Only the left and top bands (3 wide) of the effect lie inside the picture.
  EXPECT_EQ(cv::countNonZero(grey), 5 * 5 - 2 * 2);
  EXPECT_EQ(grey.at<uint8_t>(kHeight - 1, kWidth - 1), 0);
  EXPECT_EQ(grey.at<uint8_t>(kHeight - 5, kWidth - 5), 255);
}

TEST_F(EffectManagerTest, SelectionFramePassesUnderMaskingEffectsAbove) {
  // The selected box spans 20 to 59 on both axes, and the cover starts at x = 40. The samples at x
  // = 30 and x = 21 are therefore uncovered, while those at x = 50 and x = 58 lie beneath the
  // cover.
  const cv::Rect selected(20, 20, 40, 40);
  const cv::Rect cover(40, 10, 60, 60);  // covers the right half of the selected effect
  struct Case {
    const char* what;
    BoxOptions above;
    bool markAbove;
    bool hidden;
  };
  // The frame is hidden only where a live effect above it masks. One that does not mask, or one
  // deleted in the same pass, leaves the whole band visible.
  const Case cases[] = {
      {"masking effect above", {.masks = true}, false, true},
      {"effect above that does not mask", {}, false, false},
      {"masking effect above, deleted this frame", {.masks = true}, true, false},
  };
  for (const Case& c : cases) {
    CEffectManager m(kWidth, kHeight, "");
    std::unique_ptr<CEffect> low = MakeBox("selected", selected);
    std::unique_ptr<CEffect> high = MakeBox("above", cover, c.above);
    ASSERT_TRUE(m.InsertEffect(low, -1));
    ASSERT_TRUE(m.InsertEffect(high, -1));
    ASSERT_TRUE(m.SelectEffect(0));
    if (c.markAbove) m.RemoveEffectByName("above");
    cv::Mat f = cv::Mat::zeros(kHeight, kWidth, CV_8UC3);
    m.ApplyFrame(f);
    cv::Mat grey = GreyPixels(f);
    // Mat::at takes the row first, so this reads x = 30, y = 20.
    EXPECT_EQ(grey.at<uint8_t>(20, 30), 255) << c.what << ": uncovered top band";
    EXPECT_EQ(grey.at<uint8_t>(30, 21), 255) << c.what << ": uncovered left band";
    const uint8_t coveredValue = c.hidden ? 0 : 255;
    EXPECT_EQ(grey.at<uint8_t>(20, 50), coveredValue) << c.what << ": covered top band";
    EXPECT_EQ(grey.at<uint8_t>(40, 58), coveredValue) << c.what << ": covered right band";
  }
}

TEST_F(EffectManagerTest, NoSelectionFrameForThePaintLayerOrWithoutSelection) {
  Add("box", {20, 20, 40, 40});
  Frame();
  EXPECT_EQ(cv::countNonZero(GreyPixels(frame)), 0);
  ASSERT_TRUE(manager.SelectEffect(kSelectionPaintLayer));
  Frame();
  EXPECT_EQ(cv::countNonZero(GreyPixels(frame)), 0);
}

TEST_F(EffectManagerTest, SelectionNewsIsDeliveredAndMayCallBack) {
  Add("a");
  Add("b");
  // The start value is no real selection, so a later match proves that the hook ran.
  int seenSelection = -100;
  events.onSelection = [&] { seenSelection = manager.GetSelection(); };

  ASSERT_TRUE(manager.SelectEffect(1));
  EXPECT_EQ(events.selectionChanges, 1);
  EXPECT_EQ(seenSelection, 1);

  EXPECT_FALSE(manager.SelectEffect(5));
  EXPECT_EQ(events.selectionChanges, 1) << "a refused selection changes nothing";

  manager.RemoveEffectByName("b");
  // No pass runs in this test: marking the selected effect drops the selection and sends the news
  // at once, before the effect is deleted.
  EXPECT_EQ(events.selectionChanges, 2);
  EXPECT_EQ(seenSelection, kSelectionNone);
}

TEST_F(EffectManagerTest, FinishedNewsArrivesAfterThePassAndMayRemoveEffects) {
  Add("once", {0, 0, 5, 5}, {.finishAfter = 1});
  Add("keeper");
  ASSERT_TRUE(manager.SelectEffect(0));
  manager.SetState(kEditSelected);
  // The receiver removes another effect from inside the news: no deadlock.
  events.onFinished = [&](const std::string&) { manager.RemoveEffectByName("keeper"); };
  // Set after SelectEffect, since that call also sends news while an effect is selected. By the
  // time the news of the loss arrives, the selection must already be cleared.
  events.onSelection = [&] { EXPECT_EQ(manager.GetSelection(), kSelectionNone); };
  const int changesBefore = events.selectionChanges;
  // The first pass draws once, which finishes, and the news then marks keeper. The selection still
  // stands, so no selection news is sent; the second pass deletes both effects and sends it.
  Frame();
  ASSERT_EQ(events.finished, (Names{"once"}));
  EXPECT_EQ(events.selectionChanges, changesBefore);
  Frame();
  EXPECT_EQ(events.selectionChanges, changesBefore + 1) << "deleting the selected effect is news";
  EXPECT_EQ(manager.GetEffectCount(), 0);
  EXPECT_EQ(manager.GetSelection(), kSelectionNone);
  EXPECT_EQ(manager.GetState(), kEditIdle);
}

TEST_F(EffectManagerTest, DestructorDeletesEveryEffect) {
  auto a = std::make_shared<BoxLog>();
  auto b = std::make_shared<BoxLog>();
  {
    // No pass runs before the scope ends, so the deletions can only come from the destructor. The
    // logs are shared pointers held outside the scope, which keeps them readable after the effects
    // are gone.
    CEffectManager m(kWidth, kHeight, "");
    for (const auto& log : {a, b}) {
      std::unique_ptr<CEffect> e = MakeBox("x", {0, 0, 5, 5}, {}, log);
      ASSERT_TRUE(m.InsertEffect(e, -1));
    }
  }
  EXPECT_TRUE(a->destroyed);
  EXPECT_TRUE(b->destroyed);
}

TEST_F(EffectManagerTest, ZeroWorkingSizeStillRunsThePass) {
  // A working size of zero does not stop the effect from being applied to a frame that has a size
  // of its own.
  CEffectManager m(0, 0, "");
  auto log = std::make_shared<BoxLog>();
  std::unique_ptr<CEffect> e = MakeBox("x", {0, 0, 5, 5}, {}, log);
  ASSERT_TRUE(m.InsertEffect(e, -1));
  cv::Mat f = cv::Mat::zeros(10, 10, CV_8UC3);
  m.ApplyFrame(f);
  EXPECT_EQ(log->applies, 1);
  cv::Mat empty;
  m.RemoveAllEffects();
  m.ApplyFrame(empty);  // nothing to draw on, but deletion still happens
  EXPECT_EQ(m.GetEffectCount(), 0);
}

}  // namespace
}  // namespace vidorra
