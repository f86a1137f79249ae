#include "effects/FilterEffect.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc/imgproc_c.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "effects/PictureConversion.h"

using namespace vidorra;

namespace {

cv::Mat RandomPicture(int width, int height, uint64_t seed = 7) {
  cv::Mat picture(height, width, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
  return picture;
}

// Every pixel grey (blue = green = red), so the grey conversion is exact.
cv::Mat RandomGreyPicture(int width, int height, uint64_t seed = 11) {
  cv::Mat grey(height, width, CV_8UC1);
  cv::RNG rng(seed);
  rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
  cv::Mat picture;
  cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
  return picture;
}

cv::Mat Uniform(int width, int height, cv::Vec3b bgr) { return cv::Mat(height, width, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2])); }

// The frame after one Apply of a frame-sized effect at (0, 0).
cv::Mat Filtered(CFilterEffect& effect, const cv::Mat& frame) {
  cv::Mat out = frame.clone();
  effect.SetSize(frame.cols, frame.rows);
  EXPECT_TRUE(effect.Apply(out, false));
  return out;
}

cv::Mat Filtered(int filter, const cv::Mat& frame) {
  CFilterEffect effect;
  effect.SetFilter(filter);
  return Filtered(effect, frame);
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

cv::Vec3b At(const cv::Mat& m, int x, int y) { return m.at<cv::Vec3b>(y, x); }
cv::Vec3b Bgr(int b, int g, int r) { return cv::Vec3b(uint8_t(b), uint8_t(g), uint8_t(r)); }

// A one-row picture of these pixels, left to right.
cv::Mat Row(std::initializer_list<cv::Vec3b> pixels) {
  cv::Mat row(1, int(pixels.size()), CV_8UC3);
  int x = 0;
  for (const cv::Vec3b& p : pixels) row.at<cv::Vec3b>(0, x++) = p;
  return row;
}

// Clamped read: the nearest border pixel for coordinates outside.
template <typename T>
T Clamped(const cv::Mat& m, int x, int y) {
  return m.at<T>(std::clamp(y, 0, m.rows - 1), std::clamp(x, 0, m.cols - 1));
}

// Bilinear value at (x + 0.5, y + 0.5)-style half-pixel points: the rounded mean of the
// four pixels (x0..x0+1, y0..y0+1), each read clamped.
cv::Vec3b MeanOfFour(const cv::Mat& m, int x0, int y0) {
  cv::Vec3b out;
  for (int c = 0; c < 3; ++c) {
    const int sum = Clamped<cv::Vec3b>(m, x0, y0)[c] + Clamped<cv::Vec3b>(m, x0 + 1, y0)[c] +
                    Clamped<cv::Vec3b>(m, x0, y0 + 1)[c] + Clamped<cv::Vec3b>(m, x0 + 1, y0 + 1)[c];
    out[c] = uint8_t((sum + 2) / 4);
  }
  return out;
}

TEST(FilterEffect, StartsAsAGreyFilterWithUnitKernels) {
  CFilterEffect effect;
  EXPECT_EQ(effect.GetType(), kEffectTypeFilter);
  EXPECT_EQ(effect.GetFilter(), kFilterGrey);
  EXPECT_TRUE(effect.GetQuads().empty());
  EXPECT_TRUE(std::all_of(effect.GetKernel3().begin(), effect.GetKernel3().end(), [](int v) { return v == 1; }));
  EXPECT_TRUE(std::all_of(effect.GetKernel5().begin(), effect.GetKernel5().end(), [](int v) { return v == 1; }));
  EXPECT_EQ(effect.GetKernelFactor(), 0);
  EXPECT_EQ(effect.GetKernelOffset(), 0);
  EXPECT_EQ(effect.GetCurrentMask(), nullptr);
}

TEST(FilterEffect, WithoutASizeOrFrameApplyFailsAndLeavesTheFrame) {
  CFilterEffect effect;
  cv::Mat frame = RandomPicture(8, 6);
  const cv::Mat before = frame.clone();
  EXPECT_FALSE(effect.Apply(frame, false));  // no size: no current image
  EXPECT_TRUE(Same(frame, before));
  effect.SetSize(8, 6);
  cv::Mat empty;
  EXPECT_FALSE(effect.Apply(empty, false));
}

TEST(FilterEffect, UnknownFilterNumbersDrawThePictureUnchanged) {
  const cv::Mat frame = RandomPicture(16, 12);
  for (int number : {1, 2, 23, -1, 1000}) {
    SCOPED_TRACE(number);
    EXPECT_TRUE(Same(Filtered(number, frame), frame));
  }
}

// The grey conversion weights the first byte (blue) as red: 0.299 blue, 0.587 green, 0.114 red.
TEST(FilterEffect, GreyWeightsBlueAsRed) {
  const cv::Mat frame = Row({Bgr(255, 0, 0), Bgr(0, 0, 255), Bgr(0, 255, 0), Bgr(255, 255, 255), Bgr(0, 0, 0)});
  const cv::Mat out = Filtered(kFilterGrey, frame);
  const int expected[] = {76, 29, 150, 255, 0};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(At(out, x, 0), Bgr(expected[x], expected[x], expected[x])) << x;

  const cv::Mat picture = RandomPicture(20, 15);
  const cv::Mat grey = Filtered(kFilterGrey, picture);
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x) {
      const cv::Vec3b p = At(picture, x, y);
      const double reference = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      const cv::Vec3b g = At(grey, x, y);
      ASSERT_EQ(g[0], g[1]);
      ASSERT_EQ(g[0], g[2]);
      ASSERT_NEAR(g[0], reference, 1.0) << x << "," << y;  // fixed-point rounding
    }
}

TEST(FilterEffect, NegativeInvertsEveryByteAndTwiceGivesThePictureBack) {
  const cv::Mat picture = RandomPicture(17, 9);
  const cv::Mat once = Filtered(kFilterNegative, picture);
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(At(once, x, y)[c], 255 - At(picture, x, y)[c]);
  EXPECT_TRUE(Same(Filtered(kFilterNegative, once), picture));
}

// Reference: Laplacian with the aperture-3 kernel (2 0 2 / 0 −8 0 / 2 0 2) over a replicated
// border; above 100 gives a black pixel, anything else white.
cv::Mat ReferenceSketch(const cv::Mat& greyPicture) {
  cv::Mat out(greyPicture.size(), CV_8UC3);
  auto g = [&](int x, int y) { return int(Clamped<cv::Vec3b>(greyPicture, x, y)[0]); };
  for (int y = 0; y < greyPicture.rows; ++y)
    for (int x = 0; x < greyPicture.cols; ++x) {
      const int laplace = 2 * (g(x - 1, y - 1) + g(x + 1, y - 1) + g(x - 1, y + 1) + g(x + 1, y + 1)) - 8 * g(x, y);
      const uint8_t v = laplace > 100 ? 0 : 255;
      out.at<cv::Vec3b>(y, x) = Bgr(v, v, v);
    }
  return out;
}

TEST(FilterEffect, SketchDrawsBlackLinesWhereTheGreyLaplacianExceeds100) {
  EXPECT_TRUE(Same(Filtered(kFilterSketch, Uniform(12, 8, Bgr(90, 140, 200))), Uniform(12, 8, Bgr(255, 255, 255))));

  const cv::Mat picture = RandomGreyPicture(15, 11);
  EXPECT_TRUE(Same(Filtered(kFilterSketch, picture), ReferenceSketch(picture)));

  // A bright corner pixel: with the replicated border its neighbours (1, 0) and (0, 1)
  // see it twice and turn black; a mirrored border would leave them white.
  cv::Mat corner = Uniform(6, 5, Bgr(0, 0, 0));
  corner.at<cv::Vec3b>(0, 0) = Bgr(200, 200, 200);
  const cv::Mat out = Filtered(kFilterSketch, corner);
  EXPECT_TRUE(Same(out, ReferenceSketch(corner)));
  EXPECT_EQ(At(out, 1, 0), Bgr(0, 0, 0));
  EXPECT_EQ(At(out, 0, 1), Bgr(0, 0, 0));
}

TEST(FilterEffect, BlackAndWhiteThenSepia) {
  // Grey 127 turns black, 128 white.
  const cv::Mat frame = Row({Bgr(0, 0, 0), Bgr(255, 255, 255), Bgr(127, 127, 127), Bgr(128, 128, 128)});
  const cv::Mat out = Filtered(kFilterBlackWhiteSepia, frame);
  EXPECT_EQ(At(out, 0, 0), Bgr(0, 20, 60));
  EXPECT_EQ(At(out, 1, 0), Bgr(255, 255, 255));
  EXPECT_EQ(At(out, 2, 0), Bgr(0, 20, 60));
  EXPECT_EQ(At(out, 3, 0), Bgr(255, 255, 255));
}

TEST(FilterEffect, SepiaRemovesSaturationThenWarms) {
  // Pure red loses its saturation: red 205, green 50, blue 50.
  const cv::Mat frame = Row({Bgr(100, 100, 100), Bgr(0, 0, 255)});
  const cv::Mat out = Filtered(kFilterSepia, frame);
  EXPECT_EQ(At(out, 0, 0), Bgr(100, 120, 160));
  EXPECT_EQ(At(out, 1, 0), Bgr(50, 70, 255));
}

TEST(FilterEffect, ResizedEffectShowsTheWholeFilteredPictureInItsRectangle) {
  const cv::Mat frame = RandomPicture(48, 36);
  cv::Mat negative;
  cv::bitwise_not(frame, negative);
  for (const cv::Rect rect : {cv::Rect(0, 0, 24, 18), cv::Rect(10, 5, 20, 10), cv::Rect(30, 20, 30, 30)}) {
    SCOPED_TRACE(testing::Message() << rect);
    CFilterEffect effect;
    effect.SetFilter(kFilterNegative);
    effect.SetPosition(rect.x, rect.y);
    effect.SetSize(rect.width, rect.height);
    cv::Mat out = frame.clone();
    ASSERT_TRUE(effect.Apply(out, false));
    cv::Mat scaled;
    cv::resize(negative, scaled, rect.size(), 0, 0, cv::INTER_LINEAR);
    const cv::Rect inside = rect & cv::Rect(0, 0, frame.cols, frame.rows);
    for (int y = 0; y < frame.rows; ++y)
      for (int x = 0; x < frame.cols; ++x) {
        const cv::Vec3b expected = inside.contains({x, y}) ? At(scaled, x - rect.x, y - rect.y) : At(frame, x, y);
        ASSERT_EQ(At(out, x, y), expected) << x << "," << y;
      }
  }
}

TEST(FilterEffect, SetKernelFillsTheKernelOfTheFilterNumber) {
  int32_t k9[9], k25[25];
  for (int i = 0; i < 9; ++i) k9[i] = i - 4;
  for (int i = 0; i < 25; ++i) k25[i] = 100 + i;
  CFilterEffect effect;
  effect.SetFilter(kFilterConvolve3);
  effect.SetKernel(k9, 3, 7);
  EXPECT_TRUE(std::equal(k9, k9 + 9, effect.GetKernel3().begin()));
  EXPECT_TRUE(std::all_of(effect.GetKernel5().begin(), effect.GetKernel5().end(), [](int v) { return v == 1; }));
  EXPECT_EQ(effect.GetKernelFactor(), 3);
  EXPECT_EQ(effect.GetKernelOffset(), 7);

  effect.SetFilter(kFilterConvolve5);
  effect.SetKernel(k25, -2, 5);
  EXPECT_TRUE(std::equal(k25, k25 + 25, effect.GetKernel5().begin()));
  EXPECT_TRUE(std::equal(k9, k9 + 9, effect.GetKernel3().begin()));
  EXPECT_EQ(effect.GetKernelFactor(), -2);
  EXPECT_EQ(effect.GetKernelOffset(), 5);

  effect.SetKernel(nullptr, 9, 9);  // ignored
  EXPECT_EQ(effect.GetKernelFactor(), -2);
  EXPECT_EQ(effect.GetKernelOffset(), 5);
}

TEST(FilterEffect, ConvolutionFiltersUseTheirOwnKernel) {
  const cv::Mat picture = RandomPicture(11, 9);
  auto shifted = [&](int delta) {
    cv::Mat out;
    picture.convertTo(out, CV_8UC3, 1.0, delta);  // saturating
    return out;
  };
  int32_t centre3[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  int32_t centre5[25] = {};
  centre5[12] = 1;

  CFilterEffect three;
  three.SetFilter(kFilterConvolve3);
  three.SetKernel(centre3, 1, 10);
  EXPECT_TRUE(Same(Filtered(three, picture), shifted(10)));

  CFilterEffect five;
  five.SetFilter(kFilterConvolve5);
  five.SetKernel(centre5, 1, -10);
  EXPECT_TRUE(Same(Filtered(five, picture), shifted(-10)));
}

// Emboss: the kernel's weights sum to 0, so the factor is not used: 127 + the pixel
// above-left − the pixel below-right, as displayed (the kernel's first row is the row below).
TEST(FilterEffect, EmbossIsMidGreyOnUniformAndFollowsTheRowsAsDisplayed) {
  EXPECT_TRUE(Same(Filtered(kFilterEmboss, Uniform(9, 7, Bgr(30, 200, 90))), Uniform(9, 7, Bgr(127, 127, 127))));
  cv::Mat rows(8, 6, CV_8UC3);
  for (int y = 0; y < rows.rows; ++y) rows.row(y).setTo(cv::Scalar::all(10 * y));
  const cv::Mat out = Filtered(kFilterEmboss, rows);
  for (int y = 1; y < rows.rows - 1; ++y)
    for (int x = 1; x < rows.cols - 1; ++x) ASSERT_EQ(At(out, x, y), Bgr(107, 107, 107)) << x << "," << y;
}

TEST(FilterEffect, MosaicGivesEveryBlockItsTopLeftColour) {
  const cv::Mat six = RandomPicture(6, 6);
  const cv::Mat out = Filtered(kFilterMosaic, six);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const cv::Vec3b expected = At(six, x < 4 ? 0 : 4, y < 4 ? 0 : 4);
      ASSERT_EQ(At(out, x, y), expected) << x << "," << y;
    }
  const cv::Mat odd = RandomPicture(10, 7, 3);
  const cv::Mat oddOut = Filtered(kFilterMosaic, odd);
  for (int y = 0; y < odd.rows; ++y)
    for (int x = 0; x < odd.cols; ++x)
      ASSERT_EQ(At(oddOut, x, y), At(odd, x - x % kMosaicBlock, y - y % kMosaicBlock)) << x << "," << y;
}

// A package's strength: the mosaic's block size, clamped to 2..kMaxMosaicBlock (0 keeps 4).
TEST(FilterEffect, MosaicStrengthIsTheBlockSize) {
  const cv::Mat picture = RandomPicture(70, 67, 5);
  for (const auto& [strength, block] : {std::pair{0, 4}, std::pair{1, 2}, std::pair{10, 10}, std::pair{500, 64}}) {
    CFilterEffect effect;
    effect.SetFilter(kFilterMosaic);
    effect.SetStrength(strength);
    const cv::Mat out = Filtered(effect, picture);
    for (int y = 0; y < picture.rows; ++y)
      for (int x = 0; x < picture.cols; ++x)
        ASSERT_EQ(At(out, x, y), At(picture, x - x % block, y - y % block)) << strength << ": " << x << "," << y;
  }
}

// A kernel filter's strength runs it that many times (1..kMaxKernelPasses): the same as
// filtering the result again and again.
TEST(FilterEffect, KernelStrengthRepeatsTheKernel) {
  const cv::Mat picture = RandomPicture(23, 17, 9);
  int32_t box5[25];
  std::fill(std::begin(box5), std::end(box5), 1);
  for (const auto& [strength, passes] : {std::pair{0, 1}, std::pair{3, 3}, std::pair{99, kMaxKernelPasses}}) {
    CFilterEffect once;
    once.SetFilter(kFilterConvolve5);
    once.SetKernel(box5, 25, 0);
    cv::Mat expected = picture.clone();
    for (int pass = 0; pass < passes; ++pass) expected = Filtered(once, expected);
    CFilterEffect strong;
    strong.SetFilter(kFilterConvolve5);
    strong.SetKernel(box5, 25, 0);
    strong.SetStrength(strength);
    EXPECT_TRUE(Same(Filtered(strong, picture), expected)) << strength;
  }
}

TEST(FilterEffect, MirrorSwapsLeftAndRightAndTwiceGivesThePictureBack) {
  const cv::Mat picture = RandomPicture(13, 5);
  const cv::Mat once = Filtered(kFilterMirror, picture);
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x) ASSERT_EQ(At(once, x, y), At(picture, picture.cols - 1 - x, y));
  EXPECT_TRUE(Same(Filtered(kFilterMirror, once), picture));
}

TEST(FilterEffect, ErodeTakesTheMinimumOfEachChannelOverThreeByThree) {
  const cv::Mat picture = RandomPicture(13, 9);
  const cv::Mat out = Filtered(kFilterErode, picture);
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x)
      for (int c = 0; c < 3; ++c) {
        int least = 255;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) least = std::min<int>(least, Clamped<cv::Vec3b>(picture, x + dx, y + dy)[c]);
        ASSERT_EQ(At(out, x, y)[c], least) << x << "," << y << "," << c;
      }
}

TEST(FilterEffect, ColourShiftAddsToEachChannelAndClamps) {
  const cv::Mat frame = Row({Bgr(100, 100, 100), Bgr(250, 10, 250)});
  CFilterEffect effect;
  effect.SetFilter(kFilterColourShift);
  effect.SetShift(30, -40, 5);  // red, green, blue
  const cv::Mat out = Filtered(effect, frame);
  EXPECT_EQ(At(out, 0, 0), Bgr(105, 60, 130));
  EXPECT_EQ(At(out, 1, 0), Bgr(255, 0, 255));
}

TEST(FilterEffect, LightTakesBrightnessSaturationContrast) {
  const cv::Mat greys = Row({Bgr(0, 0, 0), Bgr(250, 250, 250), Bgr(100, 100, 100)});
  const cv::Mat colours = Row({Bgr(0, 0, 255), Bgr(0, 255, 0), Bgr(77, 77, 77)});

  CFilterEffect effect;
  effect.SetFilter(kFilterLight);
  effect.SetLight(20, 0, 0);
  cv::Mat out = Filtered(effect, greys);
  EXPECT_EQ(At(out, 0, 0), Bgr(20, 20, 20));
  EXPECT_EQ(At(out, 1, 0), Bgr(255, 255, 255));
  EXPECT_EQ(At(out, 2, 0), Bgr(120, 120, 120));

  effect.SetLight(0, 0, -100);  // no contrast: everything mid-grey
  EXPECT_TRUE(Same(Filtered(effect, colours), Uniform(3, 1, Bgr(128, 128, 128))));

  effect.SetLight(0, -100, 0);  // no saturation
  out = Filtered(effect, colours);
  EXPECT_EQ(At(out, 0, 0), Bgr(50, 50, 205));
  EXPECT_EQ(At(out, 1, 0), Bgr(50, 205, 50));
  EXPECT_EQ(At(out, 2, 0), Bgr(77, 77, 77));
}

TEST(FilterEffect, NoiseStaysWithinItsLevel) {
  const cv::Mat grey = Uniform(48, 36, Bgr(128, 128, 128));
  const cv::Mat out = Filtered(kFilterNoise, grey);
  double least, most;
  cv::minMaxLoc(out.reshape(1), &least, &most);
  EXPECT_GE(least, 128 - 25);
  EXPECT_LE(most, 128 + 25);
  EXPECT_LT(least, 120);  // it does add noise, both ways
  EXPECT_GT(most, 136);
}

// The circle warps run the picture's own CircleWarp (automatic radius) on the frame as shown.
TEST(FilterEffect, CircleWarpsMatchThePictureOperation) {
  struct Case {
    int filter, kind;
    float coefficient;
  };
  const Case cases[] = {{kFilterCircleStripes, 4, 1.0f}, {kFilterCirclePolar, 3, 100.0f}, {kFilterCirclePinch, 1, 100.0f},
                        {kFilterCircleBulge, 0, 100.0f}, {kFilterCircleSwirl, 2, 100.0f}};
  // One effect per kind over a run of frames whose size changes (its warp map is kept while
  // the size stays and made again when it changes).
  const cv::Size sizes[] = {{40, 30}, {40, 30}, {1, 1}, {33, 7}, {7, 33}, {480, 360}, {40, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    CFilterEffect effect;
    effect.SetFilter(c.filter);
    uint64_t seed = 1;
    for (const cv::Size& size : sizes) {
      SCOPED_TRACE(size);
      const cv::Mat picture = RandomPicture(size.width, size.height, ++seed);
      std::unique_ptr<CPicture> expected = ImageToPicture(picture);
      ASSERT_TRUE(expected && expected->CircleWarp(c.kind, 0, c.coefficient));
      cv::Mat reference = picture.clone();
      CopyPictureToImage(*expected, reference);
      EXPECT_TRUE(Same(Filtered(effect, picture), reference));
    }
  }

  // Stripes on a 480-pixel-wide picture: column 20 reads column 24, column 40 column 32;
  // column 0 reads column −16, outside, which gives the bottom-left pixel.
  const cv::Mat wide = RandomPicture(480, 4, 5);
  const cv::Mat out = Filtered(kFilterCircleStripes, wide);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(At(out, 20, y), At(wide, 24, y));
    EXPECT_EQ(At(out, 40, y), At(wide, 32, y));
    EXPECT_EQ(At(out, 0, y), At(wide, 0, 3));
    EXPECT_EQ(At(out, 479, y), At(wide, 0, 3));
  }
}

// The rotation samples exactly as the old quadrangle sampler of the C interface.
TEST(FilterEffect, RotationMatchesTheQuadrangleSampler) {
  for (const cv::Size size : {cv::Size(40, 30), cv::Size(31, 17)}) {
    const cv::Mat picture = RandomPicture(size.width, size.height, 19);
    for (int degrees : {0, 30, 90, 180, -45, 370}) {
      SCOPED_TRACE(testing::Message() << size << " " << degrees);
      const double a = -float(degrees) * CV_PI / 180;
      const float c = float(std::cos(a)), s = float(std::sin(a));
      float m[6] = {c, s, size.width * 0.5f, -s, c, size.height * 0.5f};
      CvMat matrix = cvMat(2, 3, CV_32F, m);
      cv::Mat expected = cv::Mat::zeros(picture.size(), CV_8UC3);
      CvMat src = cvMat(picture), dst = cvMat(expected);
      cvGetQuadrangleSubPix(&src, &dst, &matrix);
      CFilterEffect effect;
      effect.SetFilter(kFilterRotation);
      effect.SetRotation(degrees);
      const cv::Mat out = Filtered(effect, picture);
      EXPECT_TRUE(Same(out, expected));
    }
  }
}

// Rotation 0 samples every pixel half a pixel down and right; 180 turns the picture about its
// centre, so the top-left corner goes to the bottom-right.
TEST(FilterEffect, RotationZeroAndHalfATurn) {
  const cv::Mat picture = RandomPicture(12, 9, 23);
  const int w = picture.cols, h = picture.rows;
  CFilterEffect effect;
  effect.SetFilter(kFilterRotation);
  effect.SetRotation(0);
  cv::Mat out = Filtered(effect, picture);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(At(out, x, y), MeanOfFour(picture, x, y)) << x << "," << y;

  effect.SetRotation(180);
  out = Filtered(effect, picture);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(At(out, x, y), MeanOfFour(picture, w - 1 - x, h - 1 - y)) << x << "," << y;
  EXPECT_EQ(At(out, 0, 0), At(picture, w - 1, h - 1));
}

EffectQuad Quad(QuadPoint a, QuadPoint b, QuadPoint c, QuadPoint d) { return EffectQuad{{a, b, c, d}}; }

// The corners of a w × h rectangle at (x, y), listed as the quads are.
EffectQuad RectQuad(int x, int y, int w, int h) { return Quad({x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}); }

TEST(FilterEffect, PerspectiveWithoutQuadsKeepsThePicture) {
  const cv::Mat picture = RandomPicture(24, 18);
  CFilterEffect effect;
  effect.SetFilter(kFilterPerspective);
  EXPECT_TRUE(Same(Filtered(effect, picture), picture));

  effect.SetQuads({RectQuad(0, 0, 24, 18)});
  effect.SetQuads({});  // an empty list keeps the quads
  ASSERT_EQ(effect.GetQuads().size(), 1u);
  EXPECT_EQ(effect.GetQuads()[0], RectQuad(0, 0, 24, 18));
  effect.SetQuads({RectQuad(1, 2, 3, 4), RectQuad(5, 6, 7, 8)});  // a new list replaces it
  ASSERT_EQ(effect.GetQuads().size(), 2u);
  EXPECT_EQ(effect.GetQuads()[1], RectQuad(5, 6, 7, 8));
}

TEST(FilterEffect, PerspectiveOntoThePictureCornersKeepsThePicture) {
  const cv::Mat picture = RandomPicture(48, 36);
  CFilterEffect effect;
  effect.SetFilter(kFilterPerspective);
  effect.SetQuads({RectQuad(0, 0, 48, 36)});
  EXPECT_LE(cv::norm(Filtered(effect, picture), picture, cv::NORM_INF), 1.0);
}

// Four quadrants of distinct colours, to find where each part of the picture went.
cv::Mat Quadrants(int w, int h) {
  cv::Mat picture(h, w, CV_8UC3);
  picture(cv::Rect(0, 0, w / 2, h / 2)).setTo(cv::Scalar(0, 0, 255));
  picture(cv::Rect(w / 2, 0, w - w / 2, h / 2)).setTo(cv::Scalar(0, 255, 0));
  picture(cv::Rect(0, h / 2, w / 2, h - h / 2)).setTo(cv::Scalar(255, 0, 0));
  picture(cv::Rect(w / 2, h / 2, w - w / 2, h - h / 2)).setTo(cv::Scalar(255, 255, 255));
  return picture;
}

TEST(FilterEffect, TwoByTwoGridShowsFourHalfSizeCopies) {
  const int w = 96, h = 72, cw = w / 2, ch = h / 2;
  const cv::Mat picture = Quadrants(w, h);
  std::vector<EffectQuad> grid;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) grid.push_back(RectQuad(i * cw, j * ch, cw, ch));
  CFilterEffect effect;
  effect.SetFilter(kFilterPerspective);
  effect.SetQuads(grid);
  const cv::Mat out = Filtered(effect, picture);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int qx = 0; qx < 2; ++qx)
        for (int qy = 0; qy < 2; ++qy) {
          // Inside each quarter of each cell, away from the colour edges.
          const int x = i * cw + qx * cw / 2 + cw / 4, y = j * ch + qy * ch / 2 + ch / 4;
          for (int d = -cw / 8; d <= cw / 8; d += cw / 8)
            ASSERT_EQ(At(out, x + d, y + d), At(picture, qx * w / 2 + w / 4, qy * h / 2 + h / 4))
                << i << j << qx << qy << " " << x + d << "," << y + d;
        }
}

// Every quad shows the picture as it was before the first one; later quads lie on top.
TEST(FilterEffect, PerspectiveQuadsAllShowTheUnchangedPictureInListOrder) {
  const int w = 64, h = 32;
  cv::Mat picture(h, w, CV_8UC3);
  const cv::Vec3b left = Bgr(200, 10, 10), right = Bgr(10, 10, 200);
  picture(cv::Rect(0, 0, w / 2, h)).setTo(cv::Scalar(left[0], left[1], left[2]));
  picture(cv::Rect(w / 2, 0, w / 2, h)).setTo(cv::Scalar(right[0], right[1], right[2]));
  CFilterEffect effect;
  effect.SetFilter(kFilterPerspective);
  // First the whole picture mirrored, then the picture squeezed into the left half.
  effect.SetQuads({Quad({w, 0}, {w, h}, {0, h}, {0, 0}), RectQuad(0, 0, w / 2, h)});
  const cv::Mat out = Filtered(effect, picture);
  for (int y = 2; y < h - 2; y += 5) {
    EXPECT_EQ(At(out, w / 8, y), left);
    EXPECT_EQ(At(out, 3 * w / 8, y), right);
    EXPECT_EQ(At(out, 3 * w / 4, y), left);
  }
}

// A triangle given as a quad (second and third points equal) becomes a trapezoid that
// shows the upper half of the picture; the rest of the picture stays as it was.
TEST(FilterEffect, TriangleQuadShowsTheUpperHalfInATrapezoid) {
  const int w = 96, h = 72;
  const cv::Vec3b stripes[4] = {Bgr(255, 0, 0), Bgr(0, 255, 0), Bgr(0, 0, 255), Bgr(255, 255, 0)};
  cv::Mat picture(h, w, CV_8UC3);
  for (int k = 0; k < 4; ++k)
    picture(cv::Rect(0, k * h / 4, w, h / 4)).setTo(cv::Scalar(stripes[k][0], stripes[k][1], stripes[k][2]));
  CFilterEffect effect;
  effect.SetFilter(kFilterPerspective);
  // Triangle pointing down; it becomes the trapezoid (0, 0), (24, 36), (72, 36), (96, 0),
  // and the picture's rows 0..36 map onto it with y_out = 2 · y / (1 + 2 · y / 72):
  // the first stripe ends at y_out 24.
  effect.SetQuads({Quad({0, 0}, {w / 2, h}, {w / 2, h}, {w, 0})});
  const cv::Mat out = Filtered(effect, picture);
  EXPECT_EQ(At(out, w / 2, 3), stripes[0]);
  EXPECT_EQ(At(out, w / 2, 21), stripes[0]);  // the picture shows stripe 1 here
  EXPECT_EQ(At(out, w / 2, 28), stripes[1]);
  EXPECT_EQ(At(out, w / 2, 33), stripes[1]);
  // Outside the trapezoid: unchanged.
  EXPECT_EQ(At(out, w / 2, 40), stripes[2]);
  EXPECT_EQ(At(out, w / 2, 60), stripes[3]);
  EXPECT_EQ(At(out, 3, 30), stripes[1]);
  EXPECT_EQ(At(out, w - 4, 30), stripes[1]);
  EXPECT_EQ(At(out, 3, 21), stripes[1]);  // left of the trapezoid's edge (x 14 at y 21)
}

TEST(FilterEffect, DegeneratePerspectiveQuadsDoNotFail) {
  const cv::Mat picture = Quadrants(24, 18);
  for (const EffectQuad& quad : {Quad({0, 0}, {5, 5}, {10, 10}, {20, 20}), Quad({3, 3}, {3, 3}, {3, 3}, {3, 3})}) {
    CFilterEffect effect;
    effect.SetFilter(kFilterPerspective);
    effect.SetQuads({quad, RectQuad(0, 0, 12, 9)});
    cv::Mat out = picture.clone();
    effect.SetSize(24, 18);
    EXPECT_TRUE(effect.Apply(out, false));
    // The usable quad after the degenerate one is still drawn: a half-size copy.
    EXPECT_EQ(At(out, 2, 1), At(picture, 4, 2));
    EXPECT_EQ(At(out, 9, 7), At(picture, 18, 14));
  }
}

// Each quad is one homography of the picture corners and one bilinear warp over the frame
// that keeps every pixel outside the warped picture, whichever part of the frame it covers.
TEST(FilterEffect, PerspectiveEqualsAWholeFrameWarpPerQuad) {
  const int w = 120, h = 90;
  const cv::Mat picture = RandomPicture(w, h, 29);
  const std::vector<EffectQuad> quads = {
      Quad({10, 5}, {3, 80}, {110, 70}, {90, 12}),       // convex, inside
      Quad({-30, -20}, {-10, 60}, {70, 120}, {150, 10}),  // partly outside the frame
      Quad({20, 20}, {60, 40}, {25, 70}, {100, 45}),      // crossed edges
      Quad({40, 10}, {50, 40}, {40, 80}, {100, 40}),      // concave
      Quad({0, 0}, {0, 90}, {120, 90}, {120, 0}),
      Quad({10, -500}, {12, 600}, {900, 600}, {900, -500}),   // magnified: left edge at x 10
      Quad({-800, -500}, {-800, 600}, {100, 600}, {101, -500}),  // magnified: right edge at x 100
      Quad({-600, 20}, {-600, 30}, {600, 31}, {600, 20}),     // magnified sideways, thin
  };
  for (const EffectQuad& quad : quads) {
    SCOPED_TRACE(testing::Message() << quad.p[0].x << "," << quad.p[0].y << " " << quad.p[1].x << "," << quad.p[1].y);
    std::vector<cv::Point2d> s = {{0, 0}, {0, double(h)}, {double(w), double(h)}, {double(w), 0}}, t;
    for (const QuadPoint& p : quad.p) t.emplace_back(p.x, p.y);
    const cv::Mat homography = cv::findHomography(s, t);
    ASSERT_FALSE(homography.empty());
    cv::Mat expected = picture.clone();
    cv::warpPerspective(picture, expected, homography, expected.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    CFilterEffect effect;
    effect.SetFilter(kFilterPerspective);
    effect.SetQuads({quad});
    const cv::Mat out = Filtered(effect, picture);
    EXPECT_TRUE(Same(out, expected)) << cv::norm(out, expected, cv::NORM_INF);
  }
}

// A quad with two equal neighbouring points becomes a trapezoid: both points move halfway to
// their outer neighbours, and so do the matching picture corners. The whole picture then maps
// beyond the trapezoid, and all of it must be drawn, as a warp over the whole frame draws it.
TEST(FilterEffect, DegenerateQuadsEqualAWholeFrameWarpOfTheirTrapezoid) {
  const int w = 120, h = 90;
  const cv::Mat picture = RandomPicture(w, h, 31);
  const std::vector<EffectQuad> quads = {
      Quad({20, 20}, {20, 20}, {60, 80}, {100, 10}),   // first and second points equal
      Quad({10, 5}, {60, 85}, {60, 85}, {110, 5}),     // second and third
      Quad({5, 10}, {15, 80}, {100, 40}, {100, 40}),   // third and fourth
      Quad({-40, -30}, {60, 150}, {60, 150}, {170, 20}),  // a triangle partly outside the frame
  };
  for (const EffectQuad& quad : quads) {
    SCOPED_TRACE(testing::Message() << quad.p[0].x << "," << quad.p[0].y << " " << quad.p[1].x << "," << quad.p[1].y
                                    << " " << quad.p[2].x << "," << quad.p[2].y);
    std::vector<cv::Point2d> s = {{0, 0}, {0, double(h)}, {double(w), double(h)}, {double(w), 0}}, t;
    for (const QuadPoint& p : quad.p) t.emplace_back(p.x, p.y);
    int pair = 0;
    while (t[pair] != t[pair + 1]) ++pair;
    const int before = (pair + 3) % 4, after = (pair + 2) % 4;
    s[pair] = (s[pair] + s[before]) * 0.5;
    s[pair + 1] = (s[pair + 1] + s[after]) * 0.5;
    t[pair] = (t[pair] + t[before]) * 0.5;
    t[pair + 1] = (t[pair + 1] + t[after]) * 0.5;
    const cv::Mat homography = cv::findHomography(s, t);
    ASSERT_FALSE(homography.empty());
    cv::Mat expected = picture.clone();
    cv::warpPerspective(picture, expected, homography, expected.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    CFilterEffect effect;
    effect.SetFilter(kFilterPerspective);
    effect.SetQuads({quad});
    const cv::Mat out = Filtered(effect, picture);
    EXPECT_TRUE(Same(out, expected)) << cv::countNonZero(cv::Mat(out != expected).reshape(1)) << " values differ";
  }
}

}  // namespace
