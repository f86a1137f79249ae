// CEffectManager::LoadEffect: packages written in the test with CEffectFile, loaded into a
// 480 × 360 manager and checked through what the manager draws, against effects configured
// by hand.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectFile.h"
#include "effects/manager/EffectManager.h"
#include "effects/EffectRandom.h"
#include "effects/FaceEffect.h"
#include "effects/manager/FaceTracker.h"
#include "effects/FilterEffect.h"
#include "effects/Picture.h"
#include "effects/PngDecode.h"
#include "tests/effects/EffectTestSupport.h"
#include "effects/SceneEffect.h"

namespace vidorra {
namespace {

using test::AstronautWorkImage;
using test::Overlay;
using test::PngOf;
using test::RecordingEvents;
using test::SolidPng;

// The expected rectangles below are worked out from this size. Both sides divide by 8, into 60 and
// 45 cells, which the test of the finest grid depends on.
constexpr int kWidth = 480;
constexpr int kHeight = 360;
// A scene picture: opaque green around a transparent window.
cv::Mat WindowPicture(int width, int height) {
  // Four channels in the order blue, green, red, alpha. Clearing the window sets alpha to 0 as
  // well, which is what makes it transparent. At 60 × 80 the window spans rows 20 to 59, so two
  // stacked frames of 40 rows differ: it lies in the lower half of the first and the upper half of
  // the second.
  cv::Mat picture(height, width, CV_8UC4, cv::Scalar(0, 200, 0, 255));
  picture(cv::Rect(width / 4, height / 4, width / 2, height / 2)).setTo(cv::Scalar::all(0));
  return picture;
}

// Package type 2 takes its variant from nDistortion, type 5 from nFilter. The other field keeps
// its default, so a loader that reads the wrong one builds a different filter.
EffectDescriptor Filter(int packageType, int variant) {
  EffectDescriptor d;
  d.nPackageType = packageType;
  (packageType == 2 ? d.nDistortion : d.nFilter) = variant;
  return d;
}

// Both arrays get the same quads, because a package is refused when either length differs from
// nQuadCount. The copy comes before the move; the other way round it would copy an emptied vector.
void SetQuads(EffectDescriptor& d, int coordMode, std::vector<EffectQuad> stored, int scale = 0) {
  d.nCoordMode = coordMode;
  d.nQuadCount = static_cast<int32_t>(stored.size());
  d.nQuadScale = scale;
  d.aQuadsAbsolute = stored;
  d.aQuadsRelative = std::move(stored);
}

EffectQuad Quad(QuadPoint a, QuadPoint b, QuadPoint c, QuadPoint d) { return EffectQuad{{a, b, c, d}}; }

// Noise makes a shift by one pixel or a wrong row visible almost anywhere. The seed makes the
// frame repeatable, and the upper bound 256 is exclusive, giving the full range 0 to 255.
cv::Mat RandomFrame(uint64_t seed) {
  cv::Mat frame(kHeight, kWidth, CV_8UC3);
  cv::RNG(seed).fill(frame, cv::RNG::UNIFORM, 0, 256);
  return frame;
}

class LoaderTest : public ::testing::Test {
 protected:
  // With an empty folder the paths would begin with "/" and point into the root directory; a
  // failure here keeps the test body from running.
  void SetUp() override { ASSERT_FALSE(dir.empty()); }

  // Writes a package into the test's folder and returns its path.
  std::string Write(const std::string& name, const EffectDescriptor& d, const std::vector<uint8_t>& png = {},
                    const AnchorRect* anchor = nullptr) {
    const std::string path = dir + "/" + name + ".eft";
    // Non-fatal because the function returns a value. The path matters beyond the file: the
    // manager uses it as the effect's name.
    EXPECT_TRUE(test::WritePackage(path, d, png, anchor)) << path;
    return path;
  }

  // Draws the list onto a black frame and returns the bounding box of what was drawn.
  cv::Rect DrawnRect() {
    // One call is one pass of the manager, with the side effects of a pass: effects marked for
    // removal are deleted and played-out ones are noticed. Several tests call it for that alone.
    // It draws the fixture's manager, not a local one.
    cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
    manager.ApplyFrame(frame);
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point> drawn;
    cv::findNonZero(grey, drawn);
    return drawn.empty() ? cv::Rect() : cv::boundingRect(drawn);
  }

  // Draws the list over the frame (in place).
  void Draw(cv::Mat& frame) { manager.ApplyFrame(frame); }

  // LoadEffect refused the package: nothing in the list, no face effect counted, and a reason
  // in a few words on one line (holding because when given).
  void ExpectNothingAdded(const std::string& path, const std::string& what, const std::string& because = "") {
    // Loads twice, since the reason argument is optional and refusal must not depend on it.
    EXPECT_FALSE(manager.LoadEffect(path)) << what;
    // The preset text would survive a loader that forgets to give a reason, and the search for
    // because then fails. With an empty because that search succeeds on any text, leaving just the
    // length and line-break checks.
    std::string reason = "left over";
    EXPECT_FALSE(manager.LoadEffect(path, -1, &reason)) << what;
    EXPECT_FALSE(reason.empty()) << what;
    EXPECT_LT(reason.size(), 100u) << what << ": " << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << what << ": " << reason;
    EXPECT_NE(reason.find(because), std::string::npos) << what << ": " << reason;
    // These counts make an empty list a precondition: the helper has to be called before the test
    // loads anything that stays.
    EXPECT_EQ(manager.GetEffectCount(), 0) << what;
    EXPECT_EQ(manager.GetFaceEffectCount(), 0) << what;
  }

  // The order of the members is needed. dir is initialised from folder, and manager receives
  // pointers to clock and events, so those must be built before it and destroyed after it.
  const test::CTempFolder folder;
  const std::string dir = folder.Path();
  CManualClock clock{1000};
  RecordingEvents events;
  CEffectManager manager{kWidth, kHeight, "", EffectContext{&clock, &events}};
};

TEST_F(LoaderTest, OverlaySizeAndPositionInPixelsAndInPercent) {
  // Mode 0 takes width and height as pixels and puts the 8 × 8 picture at its stored position,
  // scaled to 40 × 30.
  ASSERT_TRUE(manager.LoadEffect(Write("pixels", Overlay(1), SolidPng(8, 8))));
  EXPECT_EQ(DrawnRect(), cv::Rect(10, 20, 40, 30));

  // A manager of its own, so that the first overlay is not drawn into the measured frame.
  CEffectManager relative(kWidth, kHeight, "", EffectContext{&clock, nullptr});
  EffectDescriptor d = Overlay(1);
  // In mode 1 the size comes from the percentages: 50 % of 480 is 240 and 25 % of 360 is 90. The
  // pixel size that Overlay sets is ignored.
  d.nCoordMode = 1;
  d.nWidthPercent = 50;
  d.nHeightPercent = 25;
  d.nPosX = 7;  // positions are never scaled
  d.nPosY = 9;
  ASSERT_TRUE(relative.LoadEffect(Write("percent", d, SolidPng(8, 8))));
  cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  relative.ApplyFrame(frame);
  cv::Mat red;
  cv::extractChannel(frame, red, 2);
  std::vector<cv::Point> drawn;
  cv::findNonZero(red, drawn);
  EXPECT_EQ(cv::boundingRect(drawn), cv::Rect(7, 9, 240, 90));
}

TEST_F(LoaderTest, RandomPositionsDrawYThenXBelow200) {
  EffectDescriptor d = Overlay(1);
  d.bRandomPosition = 1;
  const std::string path = Write("random", d, SolidPng(8, 8));
  for (unsigned seed : {1u, 2u, 77u, 4242u}) {
    // The expected numbers are drawn first and the generator is then seeded again, so the loader
    // meets the same two. They are drawn in the loader's order, y before x; swapping the two lines
    // would exchange the coordinates.
    SeedEffectRandom(seed);
    const int y = EffectRandom() % 200;
    const int x = EffectRandom() % 200;
    SeedEffectRandom(seed);
    ASSERT_TRUE(manager.LoadEffect(path));
    const cv::Rect r = DrawnRect();
    EXPECT_EQ(r, cv::Rect(x, y, 40, 30)) << "seed " << seed;
    // Below 200 the 40 × 30 overlay ends at 239 and 229 at the latest, well inside the frame, so
    // the measured box is never clipped.
    EXPECT_TRUE(r.x >= 0 && r.x < 200 && r.y >= 0 && r.y < 200) << r;
    // Removal just marks the effect. Without the pass that follows, the next seed would find two
    // overlays and a box around both.
    manager.RemoveAllEffects();
    DrawnRect();  // deletes the marked effect
    ASSERT_EQ(manager.GetEffectCount(), 0);
  }
}

TEST_F(LoaderTest, TheSamePackageTwiceGivesTwoEffectsOfTheSameName) {
  const std::string path = Write("twice", Overlay(1), SolidPng(8, 8));
  ASSERT_TRUE(manager.LoadEffect(path));
  ASSERT_TRUE(manager.LoadEffect(path));
  // The name is the path as given, and the list does not insist on unique names.
  EXPECT_EQ(manager.GetEffectNames(), (std::vector<std::string>{path, path}));
  // Two independent objects: removing one leaves the other drawn.
  manager.RemoveEffectByName(path);
  // This draw also carries out the deletion, so the count on the next line is right only after it.
  EXPECT_EQ(DrawnRect(), cv::Rect(10, 20, 40, 30));
  EXPECT_EQ(manager.GetEffectCount(), 1);
}

TEST_F(LoaderTest, TheIndexGoesToInsertEffect) {
  const std::string a = Write("a", Overlay(1), SolidPng(8, 8));
  const std::string b = Write("b", Overlay(1), SolidPng(8, 8));
  // −1 appends and 0 inserts at the front, which puts b before a although it was loaded later.
  ASSERT_TRUE(manager.LoadEffect(a, -1));
  ASSERT_TRUE(manager.LoadEffect(b, 0));
  EXPECT_EQ(manager.GetEffectNames(), (std::vector<std::string>{b, a}));
  // The list holds two effects, so 2 is already refused: appending is asked for with −1, not with
  // the count. The package itself is fine, yet LoadEffect reports false and the list stays as it
  // was.
  EXPECT_FALSE(manager.LoadEffect(b, 2));  // past the end: not taken
  EXPECT_EQ(manager.GetEffectCount(), 2);
}

TEST_F(LoaderTest, EachPackageTypeBuildsItsKindOfEffect) {
  // Types 2 and 5 both lead to a filter and differ in the field that selects the variant. A value
  // outside the known types, negative ones included, is refused and not mapped to a default.
  const struct {
    EffectDescriptor descriptor;
    int type;  // the type code the manager sees; −1: nothing built
  } cases[] = {
      {Overlay(1), kEffectTypeAnimation}, {Filter(2, 3), kEffectTypeFilter}, {Filter(5, 2), kEffectTypeFilter},
      {Overlay(6), kEffectTypeScene},     {Overlay(7), -1},                  {Overlay(-1), -1},
  };
  int k = 0;
  for (const auto& c : cases) {
    // A manager for each case keeps the new effect at index 0 and the face count free of earlier
    // cases.
    CEffectManager m(kWidth, kHeight, "");
    const bool built = m.LoadEffect(Write("type" + std::to_string(k++), c.descriptor, SolidPng(8, 8)));
    EXPECT_EQ(built, c.type >= 0) << c.descriptor.nPackageType;
    // The list is empty after a refusal, so there is nothing to select.
    if (!built) continue;
    ASSERT_TRUE(m.SelectEffect(0));
    EXPECT_EQ(m.GetSelectedType(), c.type) << c.descriptor.nPackageType;
    EXPECT_EQ(m.GetFaceEffectCount(), 0);
  }
  // Face packages: counted once each, never selectable.
  for (int type : {0, 3, 4}) {
    ASSERT_TRUE(manager.LoadEffect(Write("face" + std::to_string(type), Overlay(type), SolidPng(8, 8))));
  }
  EXPECT_EQ(manager.GetFaceEffectCount(), 3);
  // Index 0 exists, but a face effect sits there and selection refuses it.
  EXPECT_FALSE(manager.SelectEffect(0));
  manager.RemoveAllEffects();
  // The pass deletes the three marked effects, and the face count has to go down with them.
  DrawnRect();
  EXPECT_EQ(manager.GetFaceEffectCount(), 0);
}

TEST_F(LoaderTest, FilterVariantsSetTheirFilterAndParameters) {
  // Parameters for every filter in one descriptor: the loader passes what the variant needs.
  const auto withParameters = [](EffectDescriptor d) {
    // Within a group the values differ in size or sign, so that arguments passed in the wrong
    // order change the picture.
    d.nShiftRed = 30, d.nShiftGreen = -20, d.nShiftBlue = 10;
    d.nBrightness = 20, d.nSaturation = -30, d.nContrast = 15;
    d.nRotation = 30;
    d.aKernel3 = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    for (int i = 0; i < 25; ++i) d.aKernel5[i] = i % 3;
    d.nKernelFactor = 9;
    d.nKernelOffset = 5;
    d.nReserved4 = 3;  // the strength: a 3-pixel mosaic, kernels run three times
    return d;
  };
  using Setup = std::function<void(CFilterEffect&, const EffectDescriptor&)>;
  // For filters without parameters. The descriptor still carries all of them, so a match shows
  // that whatever the loader passes on has no effect on these filters.
  const Setup none = [](CFilterEffect&, const EffectDescriptor&) {};
  const Setup shift = [](CFilterEffect& f, const EffectDescriptor& d) {
    f.SetShift(d.nShiftRed, d.nShiftGreen, d.nShiftBlue);
  };
  const Setup light = [](CFilterEffect& f, const EffectDescriptor& d) {
    f.SetLight(d.nBrightness, d.nSaturation, d.nContrast);
  };
  const Setup rotation = [](CFilterEffect& f, const EffectDescriptor& d) { f.SetRotation(d.nRotation); };
  const Setup mosaic = [](CFilterEffect& f, const EffectDescriptor& d) { f.SetStrength(d.nReserved4); };
  // Kernel filters take two settings, the kernel and the number of runs. Forgetting the strength
  // in either place would show as a difference, because three runs are not one.
  const Setup kernel3 = [](CFilterEffect& f, const EffectDescriptor& d) {
    f.SetKernel(d.aKernel3.data(), d.nKernelFactor, d.nKernelOffset);
    f.SetStrength(d.nReserved4);
  };
  const Setup kernel5 = [](CFilterEffect& f, const EffectDescriptor& d) {
    f.SetKernel(d.aKernel5.data(), d.nKernelFactor, d.nKernelOffset);
    f.SetStrength(d.nReserved4);
  };
  // Variants outside the known range, such as −1, 14 and −3, fall back to grey. Missing on purpose
  // are 0 and 1 of type 2, which have the perspective test, and 6 of type 5, which is refused and
  // tested with the unusable packages.
  const struct {
    int type;
    int variant;
    int filter;
    Setup setup;
  } cases[] = {
      {2, 2, kFilterCirclePinch, none},   {2, 3, kFilterCircleBulge, none},
      {2, 4, kFilterCircleSwirl, none},   {2, 5, kFilterCircleStripes, none},
      {2, 6, kFilterCirclePolar, none},   {2, 7, kFilterRotation, rotation},
      {2, 8, kFilterMirror, none},        {2, 9, kFilterGrey, none},
      {2, -1, kFilterGrey, none},         {5, 0, kFilterColourShift, shift},
      {5, 1, kFilterLight, light},        {5, 2, kFilterGrey, none},
      {5, 3, kFilterEmboss, none},        {5, 4, kFilterMosaic, mosaic},
      {5, 5, kFilterNoise, none},         {5, 7, kFilterSketch, none},
      {5, 8, kFilterConvolve3, kernel3},  {5, 9, kFilterConvolve5, kernel5},
      {5, 10, kFilterNegative, none},     {5, 11, kFilterSepia, none},
      {5, 12, kFilterBlackWhiteSepia, none}, {5, 13, kFilterErode, none},
      {5, 14, kFilterGrey, none},         {5, -3, kFilterGrey, none},
  };
  const cv::Mat source = RandomFrame(99);
  for (const auto& c : cases) {
    const std::string what = "type " + std::to_string(c.type) + " variant " + std::to_string(c.variant);
    const EffectDescriptor d = withParameters(Filter(c.type, c.variant));
    CEffectManager m(kWidth, kHeight, "");
    ASSERT_TRUE(m.LoadEffect(Write("filter", d))) << what;
    cv::Mat drawn = source.clone();
    // Seeded directly before the drawing, and again before the reference draws, so that both
    // consume the same random numbers. Filters that use none are unaffected.
    SeedEffectRandom(5);  // the noise filter draws from the shared generator
    m.ApplyFrame(drawn);

    CFilterEffect reference;
    reference.SetSize(kWidth, kHeight);
    reference.SetFilter(c.filter);
    c.setup(reference, d);
    cv::Mat expected = source.clone();
    SeedEffectRandom(5);
    ASSERT_TRUE(reference.Apply(expected, false)) << what;
    // The infinity norm is the largest difference of any channel of any pixel, so 0 means
    // identical frames. No rounding tolerance is granted.
    EXPECT_EQ(cv::norm(drawn, expected, cv::NORM_INF), 0) << what;
    // Without this check, a manager and a reference that both left the frame alone would agree
    // perfectly.
    EXPECT_GT(cv::norm(drawn, source, cv::NORM_INF), 0) << what;  // the filter did something
  }
}

// The perspective variants, compared with a perspective filter given the expected quads.
TEST_F(LoaderTest, PerspectiveQuadsFromThePackage) {
  // Takes the quads in drawing order, that is, already reordered, scaled or expanded, so the
  // loader's conversion is checked against numbers worked out by hand. The fatal checks inside
  // leave the lambda, not the test.
  const auto expectWarp = [&](const EffectDescriptor& d, const std::vector<EffectQuad>& quads,
                              const std::string& what) {
    CEffectManager m(kWidth, kHeight, "");
    ASSERT_TRUE(m.LoadEffect(Write("warp", d))) << what;
    const cv::Mat source = RandomFrame(3);
    cv::Mat drawn = source.clone();
    m.ApplyFrame(drawn);
    CFilterEffect reference;
    reference.SetSize(kWidth, kHeight);
    reference.SetFilter(kFilterPerspective);
    reference.SetQuads(quads);
    cv::Mat expected = source.clone();
    ASSERT_TRUE(reference.Apply(expected, false));
    EXPECT_EQ(cv::norm(drawn, expected, cv::NORM_INF), 0) << what;
    // An empty list must leave the frame untouched; matching the reference alone would not prove
    // that.
    if (quads.empty()) {
      EXPECT_EQ(cv::norm(drawn, source, cv::NORM_INF), 0) << what;
    }
  };

  // Stored p0 top-left, p1 bottom-left, p2 top-right, p3 bottom-right; drawn in the order
  // top-left, bottom-left, bottom-right, top-right.
  EffectDescriptor absolute = Filter(2, 0);
  // The last two points change places on the way to the filter: stored third, (420, 50) is drawn
  // fourth, and (400, 330) moves up to third.
  SetQuads(absolute, 0, {Quad({40, 30}, {60, 300}, {420, 50}, {400, 330})});
  expectWarp(absolute, {Quad({40, 30}, {60, 300}, {400, 330}, {420, 50})}, "absolute");

  EffectDescriptor relative = Filter(2, 0);
  // A relative coordinate is multiplied by the working size and divided by the scale: 10 · 480 /
  // 100 = 48 and 10 · 360 / 100 = 36, so (10, 90) becomes (48, 324).
  SetQuads(relative, 1, {Quad({10, 10}, {10, 90}, {90, 10}, {50, 50})}, 100);
  // Other values in the absolute array turn a mix-up of the two arrays into a visible difference.
  relative.aQuadsAbsolute[0] = Quad({0, 0}, {0, 1}, {1, 0}, {1, 1});  // must not be used
  expectWarp(relative, {Quad({48, 36}, {48, 324}, {240, 180}, {432, 36})}, "relative");  // (50, 50) → (240, 180)

  EffectDescriptor grid = Filter(2, 1);
  // The grid is computed from its column and row counts; no quads are stored in the package.
  grid.nGridColumns = 3;
  grid.nGridRows = 2;
  std::vector<EffectQuad> cells;
  // Cells run column by column, top to bottom within a column, each 480 / 3 = 160 wide and 360 / 2
  // = 180 high. Cell i = 1, j = 1 has the corners (160, 180), (160, 360), (320, 360) and (320,
  // 180).
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) {
      cells.push_back(Quad({160 * i, 180 * j}, {160 * i, 180 * (j + 1)}, {160 * (i + 1), 180 * (j + 1)},
                           {160 * (i + 1), 180 * j}));
    }
  }
  expectWarp(grid, cells, "grid 3 × 2");

  // The finest grid taken: cells of 8 × 8 pixels.
  EffectDescriptor finest = Filter(2, 1);
  // 60 × 45 makes 2700 quads. One more column or row is refused, as the test of unusable packages
  // shows with 61 and 46.
  finest.nGridColumns = kWidth / 8;
  finest.nGridRows = kHeight / 8;
  std::vector<EffectQuad> finestCells;
  for (int i = 0; i < kWidth / 8; ++i) {
    for (int j = 0; j < kHeight / 8; ++j) {
      finestCells.push_back(Quad({8 * i, 8 * j}, {8 * i, 8 * (j + 1)}, {8 * (i + 1), 8 * (j + 1)}, {8 * (i + 1), 8 * j}));
    }
  }
  expectWarp(finest, finestCells, "grid of 8 × 8 cells");

  // Nothing to warp is a valid package: loading succeeds and the effect draws nothing new. The
  // same holds for a grid with zero columns, whose four rows yield no cell.
  expectWarp(Filter(2, 0), {}, "no quads");
  EffectDescriptor emptyGrid = Filter(2, 1);
  emptyGrid.nGridColumns = 0;
  emptyGrid.nGridRows = 4;
  expectWarp(emptyGrid, {}, "grid without columns");
}

TEST_F(LoaderTest, SceneWithRelativeSizeAndQuads) {
  EffectDescriptor d = Overlay(6);
  d.nFrameCount = 2;
  // One round lasts 250 ms, frame 0 for the first 100 and frame 1 for the remaining 150.
  d.aFrameDurations = {100, 150};
  d.nWidthPercent = 50;  // 240 × 180
  d.nHeightPercent = 50;
  d.nPosX = 30;
  d.nPosY = 40;
  // The percentages size the overlay and the scale of 100 applies to the quads; both are relative
  // to the working image and independent of each other.
  SetQuads(d, 1, {Quad({5, 5}, {5, 45}, {45, 5}, {45, 45})}, 100);
  const cv::Mat strip = WindowPicture(60, 80);  // two frames of 60 × 40
  const std::vector<uint8_t> png = PngOf(strip);
  ASSERT_TRUE(manager.LoadEffect(Write("scene", d, png)));

  auto picture = DecodePng(png.data(), png.size());
  ASSERT_TRUE(picture);
  CSceneEffect reference;
  // The two frames and the size of 240 × 180 have to be the ones the loader derives, or the
  // overlays would differ in scale.
  ASSERT_TRUE(reference.LoadImage(*picture, kEffectTypeScene, 2, 240, 180));
  ASSERT_TRUE(reference.SetFrameDurations(d.aFrameDurations.data(), 2));
  // Sharing the fixture's clock keeps reference and manager on the same frame. No events are
  // wanted from the reference.
  reference.SetContext(EffectContext{&clock, nullptr});
  reference.SetPosition(30, 40);
  // Relative points scaled by the working size: (5, 5) → (24, 18), (45, 45) → (216, 162).
  reference.SetQuads({Quad({24, 18}, {24, 162}, {216, 162}, {216, 18})});
  reference.SetWarpEnabled(true);

  // Counted from 1000, the elapsed times are 0, 120 and 260. 120 lies past the first 100 ms, and
  // 260 wraps to 10 in the second round.
  for (uint32_t t : {1000u, 1120u, 1260u}) {  // frame 0, frame 1, frame 0 again
    clock.SetMs(t);
    const cv::Mat source = RandomFrame(t);
    cv::Mat drawn = source.clone();
    // Both sides draw at an unchanged clock value, so neither animation can run ahead of the
    // other.
    Draw(drawn);
    cv::Mat expected = source.clone();
    ASSERT_TRUE(reference.Apply(expected, false));
    EXPECT_EQ(cv::norm(drawn, expected, cv::NORM_INF), 0) << "at " << t;
  }
}

TEST_F(LoaderTest, SceneWithoutQuadsDrawsOnlyItsOverlay) {
  EffectDescriptor d = Overlay(6);
  // The scale left at 0 would be refused if there were quads to divide by it. Here just the size
  // is relative: 10 % of 480 × 360 is 48 × 36, at the unscaled position (10, 20).
  d.nCoordMode = 1;  // relative, with no quads: the scale is not needed
  d.nWidthPercent = 10;
  d.nHeightPercent = 10;
  ASSERT_TRUE(manager.LoadEffect(Write("flat", d, SolidPng(8, 8))));
  EXPECT_EQ(DrawnRect(), cv::Rect(10, 20, 48, 36));
}

TEST_F(LoaderTest, PlayOncePackagesEndAndReportTheirPath) {
  EffectDescriptor d = Overlay(1);
  d.bPlayOnce = 1;
  const std::string path = Write("once", d, SolidPng(8, 8));
  ASSERT_TRUE(manager.LoadEffect(path));
  EXPECT_EQ(DrawnRect(), cv::Rect(10, 20, 40, 30));
  // By 1100 the single frame has had its time. The pass at this moment reports the end, and the
  // effect stays in the list until the pass after it.
  clock.SetMs(1100);
  DrawnRect();
  // The listener gets the path the package was loaded from, once.
  EXPECT_EQ(events.finished, std::vector<std::string>{path});
  EXPECT_EQ(DrawnRect(), cv::Rect());  // deleted at the next pass
  EXPECT_EQ(manager.GetEffectCount(), 0);

  EffectDescriptor zero = Overlay(1);  // played once, no time at all: accepted, ends at once
  zero.bPlayOnce = 1;
  // A looping effect with a total of 0 is refused, since it could never advance; playing once
  // needs no time to come to an end.
  zero.aFrameDurations = {0};
  EXPECT_TRUE(manager.LoadEffect(Write("instant", zero, SolidPng(8, 8))));
}

TEST_F(LoaderTest, FacePackagesCountOnlyWhenTheyAreAdded) {
  // The refusals come first, because ExpectNothingAdded demands an empty list and a face count of
  // 0. A count raised before the picture was decoded would show here.
  ExpectNothingAdded(Write("undecodable", Overlay(0), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}),
                     "face picture that does not decode");
  ExpectNothingAdded(Write("nopicture", Overlay(3)), "face package without a picture");

  EffectDescriptor rectangle = Overlay(4);
  // Mode 8 places the picture by a rectangle inside it, so that rectangle must have an area. A
  // width of 0 and a negative height are tried separately, to show that both sides are checked.
  rectangle.nAnchorMode = 8;
  for (const AnchorRect anchor : {AnchorRect{0, 0, 0, 10}, AnchorRect{0, 0, 10, -1}}) {
    ExpectNothingAdded(Write("noarea", rectangle, SolidPng(8, 8), &anchor), "mode 8 anchor without area");
  }
  // Without block 3 the anchor keeps its default of all zeros, which has no area either.
  ExpectNothingAdded(Write("noanchor", rectangle, SolidPng(8, 8)), "mode 8 without block 3");

  const AnchorRect anchor{2, 2, 4, 4};
  EXPECT_TRUE(manager.LoadEffect(Write("mode8", rectangle, SolidPng(8, 8), &anchor)));
  EffectDescriptor unknownMode = Overlay(0);
  unknownMode.nAnchorMode = 9;  // falls back to mode 0
  EXPECT_TRUE(manager.LoadEffect(Write("mode9", unknownMode, SolidPng(8, 8))));
  // Two accepted packages, two counted; the refused ones before them left nothing behind.
  EXPECT_EQ(manager.GetFaceEffectCount(), 2);
}

TEST_F(LoaderTest, UnusablePackagesAddNothing) {
  std::vector<std::pair<std::string, EffectDescriptor>> cases;
  const auto add = [&](const std::string& what, EffectDescriptor d) { cases.emplace_back(what, std::move(d)); };
  // The same faults are tried for an animation, a face and a scene package, as all three put a
  // picture and frame durations to use.
  for (int type : {1, 0, 6}) {
    EffectDescriptor noFrames = Overlay(type);
    noFrames.nFrameCount = 0;
    noFrames.aFrameDurations.clear();
    add("no frames, type " + std::to_string(type), noFrames);
    EffectDescriptor timeless = Overlay(type);
    timeless.nFrameCount = 2;
    timeless.aFrameDurations = {0, 0};
    add("looping without time, type " + std::to_string(type), timeless);
    EffectDescriptor negative = Overlay(type);
    negative.nFrameCount = 2;
    // The sum is 150 and therefore positive, so checking the total alone would let this pass; the
    // durations have to be checked one by one.
    negative.aFrameDurations = {200, -50};
    add("negative duration, type " + std::to_string(type), negative);
    EffectDescriptor coordMode = Overlay(type);
    coordMode.nCoordMode = 2;
    add("coordinate mode 2, type " + std::to_string(type), coordMode);
    EffectDescriptor huge = Overlay(type);
    // 100000 · 100000 does not fit into 32 bits, where it would wrap to 1410065408. The size has
    // to be judged before memory is requested for it.
    huge.nWidth = 100000;
    huge.nHeight = 100000;
    add("overlay of 10^10 pixels, type " + std::to_string(type), huge);
  }
  // Frames are stacked vertically in the picture, so nine of them in 8 rows would have less than
  // one row each.
  EffectDescriptor tooManyFrames = Overlay(1);  // more frames than the picture has rows
  tooManyFrames.nFrameCount = 9;
  tooManyFrames.aFrameDurations.assign(9, 10);
  add("9 frames in 8 rows", tooManyFrames);

  EffectDescriptor scaleZero = Filter(2, 0);
  // The stored points are divided by the scale, which a value of 0 makes impossible.
  SetQuads(scaleZero, 1, {Quad({1, 1}, {1, 2}, {2, 1}, {2, 2})}, 0);
  add("relative quads with scale 0", scaleZero);
  EffectDescriptor sceneScaleZero = Overlay(6);
  SetQuads(sceneScaleZero, 1, {Quad({1, 1}, {1, 2}, {2, 1}, {2, 2})}, 0);
  add("scene with relative quads of scale 0", sceneScaleZero);
  EffectDescriptor warpMode = Filter(2, 0);
  SetQuads(warpMode, 2, {Quad({1, 1}, {1, 2}, {2, 1}, {2, 2})});
  add("perspective quads in coordinate mode 2", warpMode);
  // The mode is checked even when there are no quads to interpret, so a wrong value is not passed
  // over because it happens to be unused.
  EffectDescriptor warpModeNoQuads = Filter(2, 0);
  warpModeNoQuads.nCoordMode = -1;
  add("perspective variant in coordinate mode -1", warpModeNoQuads);
  // One side at a time is 0, so both have to be tested; the percentage case below reaches a width
  // of 0 by calculation instead.
  for (const cv::Size size : {cv::Size(0, 30), cv::Size(40, 0)}) {
    EffectDescriptor flat = Overlay(6);
    flat.nWidth = size.width;
    flat.nHeight = size.height;
    add("scene of load size 0", flat);
  }
  EffectDescriptor flatPercent = Overlay(6);
  flatPercent.nCoordMode = 1;
  flatPercent.nWidthPercent = 0;
  flatPercent.nHeightPercent = 50;
  add("scene of 0 percent", flatPercent);
  // Grid cells under 8 × 8 pixels of the working image: each is a whole warp a frame.
  for (const cv::Size cells : {cv::Size(kWidth + 1, 1), cv::Size(480, 360), cv::Size(61, 2), cv::Size(2, 46)}) {
    // Each size breaks the limit on at least one side: 480 / 61 is about 7.9 and 360 / 46 about
    // 7.8, while 481 columns would leave less than a pixel per cell.
    EffectDescriptor tightGrid = Filter(2, 1);
    tightGrid.nGridColumns = cells.width;
    tightGrid.nGridRows = cells.height;
    add("grid cells smaller than 8 x 8 pixels", tightGrid);
  }
  add("filter variant 6", Filter(5, 6));

  int k = 0;
  // All of them come with a picture that decodes, so the refusal is due to the descriptor.
  for (const auto& [what, d] : cases) ExpectNothingAdded(Write("bad" + std::to_string(k++), d, SolidPng(8, 8)), what);
  // Some of the reasons, word for word.
  ExpectNothingAdded(Write("bad", cases[0].second, SolidPng(8, 8)), cases[0].first, "frame count 0");
  ExpectNothingAdded(Write("bad", Filter(5, 6), SolidPng(8, 8)), "filter variant 6", "filter variant 6");
  EffectDescriptor mode2 = Overlay(1);
  mode2.nCoordMode = 2;
  ExpectNothingAdded(Write("bad", mode2, SolidPng(8, 8)), "coordinate mode 2", "coordinate mode 2");
  EffectDescriptor fineGrid = Filter(2, 1);
  fineGrid.nGridColumns = 480;
  fineGrid.nGridRows = 360;
  ExpectNothingAdded(Write("bad", fineGrid, SolidPng(8, 8)), "a grid of 480 x 360 cells",
                     "grid cells smaller than 8 x 8 pixels (480 x 360 cells)");
  // An unreadable picture and a missing file take the reason from elsewhere, the decoder and the
  // system, so just a part of the wording is checked.
  ExpectNothingAdded(Write("undecodable", Overlay(1), {1, 2, 3}), "overlay picture that does not decode", "PNG");
  ExpectNothingAdded(dir + "/missing.eft", "missing file", "No such file");
  {
    // A package cut inside its picture: the header promises more than the file holds.
    const std::string whole = Write("whole", Overlay(1), SolidPng(8, 8));
    const std::string cut = dir + "/cut.eft";
    std::filesystem::copy_file(whole, cut);
    // The header is left whole and the last ten bytes go, so the stored size of block 2 no longer
    // fits. Working on a copy leaves the first file intact.
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) - 10);
    ExpectNothingAdded(cut, "cut package", "block 2 reaches past the end of the file");
  }
  const std::string notAPackage = dir + "/plain.eft";
  {
    std::FILE* f = std::fopen(notAPackage.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // 5000 bytes are more than the 4096 of the header area, so the file is not refused for being
    // too short and the tag is what fails.
    const std::vector<char> zeros(5000, 0);
    std::fwrite(zeros.data(), 1, zeros.size(), f);
    std::fclose(f);
  }
  ExpectNothingAdded(notAPackage, "wrong tag", "wrong tag");
}

// The effect's name holds at most 255 bytes of its path. A longer path is refused, so that
// every effect in the list can be removed and selected by the path it was loaded from.
TEST_F(LoaderTest, PathsLongerThanTheNameHoldsAreRefused) {
  // A package at a path of exactly the given length, in nested folders of the test's folder.
  const auto packageAt = [&](size_t length) {
    // The length given must exceed that of this folder by at least 5, or the subtraction below
    // would wrap around. Nesting keeps the single names short, since common file systems do not
    // take a component of more than 255 bytes.
    std::string folder = dir + "/n" + std::to_string(length);
    while (length - folder.size() > 70) folder += "/" + std::string(60, 'd');
    // "/" and ".eft" make up the 5 bytes subtracted. The loop adds 61 bytes at a time until 70 or
    // fewer remain, so whenever it has run, between 5 and 65 bytes are left for the file name.
    const std::string path = folder + "/" + std::string(length - folder.size() - 5, 'p') + ".eft";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(path.size(), length);
    EXPECT_TRUE(test::WritePackage(path, Overlay(1), SolidPng(8, 8), nullptr)) << path;
    return path;
  };
  ExpectNothingAdded(packageAt(300), "path of 300 bytes", "longer than 255 bytes");
  // The first length too long. Together with the accepted one below it fixes the limit to the
  // byte.
  ExpectNothingAdded(packageAt(kMaxEffectNameLength + 1), "path of 256 bytes");

  const std::string longest = packageAt(kMaxEffectNameLength);
  ASSERT_TRUE(manager.LoadEffect(longest));
  // Selecting and removing by the full path proves that the name was stored uncut; a shortened one
  // would not match.
  ASSERT_TRUE(manager.SelectEffectByName(longest));
  manager.RemoveEffectByName(longest);
  DrawnRect();  // deletes the marked effect
  EXPECT_EQ(manager.GetEffectCount(), 0);
}

// Mode 8 end to end: the manager's tracker finds the face in the astronaut picture; a mode 0
// package shows where, and a mode 8 package must lie where its anchor rectangle puts it.
TEST_F(LoaderTest, AnchorRectangleModeFollowsTheTrackedFace) {
  const cv::Mat work = AstronautWorkImage(0, 0);
  ASSERT_FALSE(work.empty());
  const cv::Scalar magenta(255, 0, 255, 255);
  // Lower and upper bound are equal, so nothing but pure magenta counts. The result is the box
  // around those pixels, empty when there are none.
  const auto magentaArea = [](const cv::Mat& frame) {
    cv::Mat hit;
    cv::inRange(frame, cv::Scalar(255, 0, 255), cv::Scalar(255, 0, 255), hit);
    std::vector<cv::Point> points;
    cv::findNonZero(hit, points);
    return points.empty() ? cv::Rect() : cv::boundingRect(points);
  };
  // Makes sure that the photograph itself holds no such pixel, so any later hit belongs to an
  // overlay.
  ASSERT_EQ(magentaArea(work), cv::Rect());
  const std::string cascade = std::string(VIDORRA_RUN_DIR) + "/" + kFaceCascadeName;

  // Unlike the fixture's manager, this one is given a cascade file, which its tracker needs to
  // find a face.
  CEffectManager faceManager(kWidth, kHeight, cascade);
  ASSERT_TRUE(faceManager.LoadEffect(Write("mode0", Overlay(0), SolidPng(8, 8, magenta))));
  cv::Mat first = work.clone();
  faceManager.ApplyFrame(first);
  const cv::Rect face = magentaArea(first);
  // Everything after this compares positions relative to the face, so without one the test has to
  // stop here.
  ASSERT_GT(face.area(), 400) << "no face found";

  EffectDescriptor d = Overlay(0);
  d.nAnchorMode = 8;
  d.nWidth = 80;
  d.nHeight = 80;
  const AnchorRect anchor{10, 0, 60, 80};
  // A separate manager with its own tracker sees the same untouched picture as its first frame, so
  // it has to arrive at the same face rectangle.
  CEffectManager anchored(kWidth, kHeight, cascade);
  ASSERT_TRUE(anchored.LoadEffect(Write("mode8", d, SolidPng(8, 8, magenta), &anchor)));
  cv::Mat second = work.clone();
  anchored.ApplyFrame(second);

  CFaceEffect expected;
  // Set up by hand with the values written into the package. This effect is never drawn; it merely
  // computes the placement for the face found above.
  expected.SetAnchorMode(kAnchorRectangle);
  expected.SetAnchorRect(anchor.x, anchor.y, anchor.width, anchor.height);
  // The colour does not matter here, since the placement depends on sizes and not on pixels. The
  // load size of 80 × 80 has to match the descriptor.
  const std::vector<uint8_t> png = SolidPng(8, 8);
  auto picture = DecodePng(png.data(), png.size());
  ASSERT_TRUE(expected.LoadImage(*picture, kEffectTypeFace, 1, 80, 80));
  AnchorPlacement placement;
  ASSERT_TRUE(expected.ComputePlacement(face, placement));
  // The placement may reach beyond the frame while drawn pixels cannot, so it is cut to the frame
  // before the comparison.
  EXPECT_EQ(magentaArea(second), cv::Rect(placement.position, placement.size) & cv::Rect(0, 0, kWidth, kHeight));
  EXPECT_GT(placement.size.width, face.width);  // the picture is wider than its anchor rectangle
}

}  // namespace
}  // namespace vidorra
