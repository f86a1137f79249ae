// The effect base, the image effect (blend, clipping, hit codes, selection border, resizing),
// the picture conversions, the generator and the clock.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "effects/Effect.h"
#include "effects/EffectClock.h"
#include "effects/EffectRandom.h"
#include "effects/ImageEffect.h"
#include "effects/Picture.h"
#include "effects/PictureConversion.h"

namespace vidorra {
namespace {

// An image effect whose images the test sets directly.
class CTestImageEffect : public CImageEffect {
 public:
  // Cloning gives the source and the current images separate buffers, so drawing on the current
  // image can't reach the source. An omitted mask stays empty, which the blend treats as no mask.
  // SetSize makes the effect as large as the image, so Apply scales nothing until a test calls
  // SetSize again afterwards.
  void SetImages(const cv::Mat& image, const cv::Mat& mask = cv::Mat()) {
    m_sourceImage = image.clone();
    m_currentImage = image.clone();
    m_sourceMask = mask.clone();
    m_currentMask = mask.clone();
    SetSize(image.cols, image.rows);
  }
  // Both accessors return the live member, so a reference kept by a test sees later changes.
  // Copying the result into a cv::Mat keeps hold of the buffer of that moment instead.
  const cv::Mat& CurrentImage() const { return m_currentImage; }
  const cv::Mat& CurrentMask() const { return m_currentMask; }
};

// The size and type checks come first because cv::norm raises an error on matrices that differ in
// either. A maximum difference of 0 means every channel is equal.
bool SameMat(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// ---- CEffect --------------------------------------------------------------------------------

TEST(EffectTest, BaseDefaultsAndCreate) {
  CEffect effect;
  EXPECT_EQ(effect.GetType(), kEffectTypeAnimation);
  EXPECT_FALSE(effect.IsSelected());
  EXPECT_TRUE(effect.IsAlive());
  EXPECT_EQ(effect.GetSize(), cv::Size(0, 0));
  EXPECT_EQ(effect.GetPosition(), cv::Point(0, 0));
  EXPECT_TRUE(effect.GetName().empty());
  EXPECT_EQ(effect.HitTest(0, 0), kHitNone);
  EffectRect rect{1, 2, 3, 4};
  EXPECT_FALSE(effect.GetRect(rect));
  cv::Mat frame(4, 4, CV_8UC3, cv::Scalar(9, 9, 9));
  EXPECT_TRUE(effect.Apply(frame, true));
  // reshape(1) views the three channels as one wide single-channel matrix, which countNonZero
  // needs. The comparison then marks each byte that is no longer 9.
  EXPECT_EQ(cv::countNonZero(frame.reshape(1) != 9), 0);  // draws nothing
  EXPECT_TRUE(effect.LoadImage(CPicture(), 0, 1, 10, 10));
  cv::Point points[2] = {{1, 1}, {2, 2}};
  effect.MaskPoints(points, 2);
  EXPECT_EQ(points[1], cv::Point(2, 2));

  // The refused calls ask for a type other than the default, so a Create that stored the type
  // before checking the size would show in the next check.
  EXPECT_FALSE(effect.Create(0, 5, kEffectTypeScene));
  EXPECT_FALSE(effect.Create(5, -1, kEffectTypeScene));
  EXPECT_EQ(effect.GetType(), kEffectTypeAnimation);  // a failed Create changes nothing
  EXPECT_TRUE(effect.Create(6, 4, kEffectTypeScene));
  EXPECT_EQ(effect.GetType(), kEffectTypeScene);

  effect.SetPosition(-5, 7);
  effect.SetSize(30, 20);
  effect.SetSelected(true);
  effect.SetAlive(false);
  EXPECT_EQ(effect.GetPosition(), cv::Point(-5, 7));
  EXPECT_EQ(effect.GetSize(), cv::Size(30, 20));
  EXPECT_TRUE(effect.IsSelected());
  EXPECT_FALSE(effect.IsAlive());
}

TEST(EffectTest, CreateGivesSeparateBlackImages) {
  CTestImageEffect effect;
  ASSERT_TRUE(effect.Create(6, 4, kEffectTypeFilter));
  cv::Mat frame;  // not used by the image effect
  cv::Mat* current = effect.GetCurrentImage(frame);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->size(), cv::Size(6, 4));
  EXPECT_EQ(current->type(), CV_8UC3);
  EXPECT_EQ(cv::countNonZero(current->reshape(1)), 0);
  // Writing the current image leaves the source alone: UpdateImages restores black.
  current->setTo(cv::Scalar(50, 50, 50));
  // This brings black back only if source and current image have separate buffers; with a shared
  // one the 50s written above would have reached the source too.
  effect.UpdateImages(frame);
  EXPECT_EQ(cv::countNonZero(effect.CurrentImage().reshape(1)), 0);
}

TEST(EffectTest, NamesAreCutAt255Characters) {
  CEffect effect;
  const std::string longest(255, 'a');
  effect.SetName(longest);
  EXPECT_EQ(effect.GetName(), longest);
  effect.SetName(std::string(300, 'b'));
  EXPECT_EQ(effect.GetName(), std::string(255, 'b'));
  // A cut never splits a UTF-8 character: "é" is two bytes and would straddle byte 255.
  std::string path(254, 'c');
  // The name is now 254 + 2 + 4 = 260 bytes. Cutting at 255 would keep the lead byte 0xC3 alone,
  // so the cut moves back to 254.
  path += "\xC3\xA9tail";
  effect.SetName(path);
  EXPECT_EQ(effect.GetName(), std::string(254, 'c'));
}

// ---- CImageEffect: rectangle and hit codes -------------------------------------------------

TEST(EffectTest, HitTestTable) {
  // Hit testing needs only the position and size, so no image is set here.
  CImageEffect effect;
  effect.SetSize(100, 100);
  struct Case {
    int x, y, expected;
  };
  // The rectangle is half open: 0 to 99 hit, 100 misses. On the near sides the edge zone includes
  // offset 3, so it is four pixels wide (0 to 3); on the far sides it starts at 100 − 3 = 97 and
  // is three wide. Where two zones meet, the corner code wins over the side codes.
  const Case cases[] = {
      {50, 50, kHitInside},      {1, 50, kHitLeft},         {98, 1, kHitTopRight},  {3, 3, kHitTopLeft},
      {4, 4, kHitInside},        {100, 50, kHitNone},       {50, 100, kHitNone},    {-1, 50, kHitNone},
      {50, 0, kHitTop},          {50, 3, kHitTop},          {50, 96, kHitInside},   {50, 97, kHitBottom},
      {50, 99, kHitBottom},      {97, 50, kHitRight},       {96, 50, kHitInside},   {0, 99, kHitBottomLeft},
      {99, 99, kHitBottomRight}, {0, 0, kHitTopLeft},       {3, 97, kHitBottomLeft}, {97, 3, kHitTopRight},
  };
  for (const Case& c : cases) EXPECT_EQ(effect.HitTest(c.x, c.y), c.expected) << c.x << "," << c.y;

  // The same shape moved: codes follow the rectangle.
  effect.SetPosition(-20, 30);
  // Offsets from the corner (-20, 30) decide: x is 30 + 20 = 50 and y is 80 − 30 = 50, the middle.
  // Likewise (79, 129) is offset (99, 99), the last pixel, and x = 80 is the exclusive right edge.
  EXPECT_EQ(effect.HitTest(30, 80), kHitInside);
  EXPECT_EQ(effect.HitTest(-20, 30), kHitTopLeft);
  EXPECT_EQ(effect.HitTest(79, 129), kHitBottomRight);
  EXPECT_EQ(effect.HitTest(80, 129), kHitNone);
  EffectRect rect;
  ASSERT_TRUE(effect.GetRect(rect));
  EXPECT_EQ(rect, (EffectRect{-20, 30, 80, 130}));
}

// ---- CImageEffect: drawing --------------------------------------------------------------------

TEST(EffectTest, MaskedBlendValues) {
  // Columns: mask 0, 255, 128, 128; frame 0 and image 255 except where noted.
  cv::Mat image(1, 4, CV_8UC3, cv::Scalar(255, 255, 255));
  // Three different channel values make a swapped or repeated channel visible.
  image.at<cv::Vec3b>(0, 3) = {10, 100, 200};
  const cv::Mat mask = (cv::Mat_<uint8_t>(1, 4) << 0, 255, 128, 128);
  CTestImageEffect effect;
  effect.SetImages(image, mask);
  // The frame is one row and one column larger than the image, so writing past the image's end
  // would change a pixel checked below.
  cv::Mat frame(2, 5, CV_8UC3, cv::Scalar(0, 0, 0));
  frame.at<cv::Vec3b>(0, 0) = {7, 8, 9};
  frame.at<cv::Vec3b>(0, 3) = {250, 50, 20};
  ASSERT_TRUE(effect.Apply(frame, false));
  EXPECT_EQ(frame.at<cv::Vec3b>(0, 0), cv::Vec3b(7, 8, 9));        // mask 0: unchanged
  EXPECT_EQ(frame.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 255, 255));  // mask 255: the image
  EXPECT_EQ(frame.at<cv::Vec3b>(0, 2), cv::Vec3b(128, 128, 128));  // 255 · 128 / 255
  // 250·127/255 + 10·128/255 = 129.53; 50·127/255 + 100·128/255 = 75.09; 20·127/255 + 200·128/255 = 110.35
  EXPECT_EQ(frame.at<cv::Vec3b>(0, 3), cv::Vec3b(129, 75, 110));
  EXPECT_EQ(frame.at<cv::Vec3b>(0, 4), cv::Vec3b(0, 0, 0));  // beyond the image
  EXPECT_EQ(frame.at<cv::Vec3b>(1, 1), cv::Vec3b(0, 0, 0));
}

TEST(EffectTest, BlendEqualsFloatingPointForEveryValue) {
  // frame pixel (x = o, y = f) holds f and the image o, under every mask value a.
  cv::Mat image(256, 256, CV_8UC3);
  cv::Mat start(256, 256, CV_8UC3);
  for (int f = 0; f < 256; ++f) {
    for (int o = 0; o < 256; ++o) {
      image.at<cv::Vec3b>(f, o) = cv::Vec3b(o, o, o);
      start.at<cv::Vec3b>(f, o) = cv::Vec3b(f, f, f);
    }
  }
  cv::Mat frame;
  int mismatches = 0;
  for (int a = 0; a < 256; ++a) {
    // The blend writes into the frame, so each mask value has to start from a fresh copy;
    // otherwise the result of the previous value would be blended again.
    start.copyTo(frame);
    const cv::Mat mask(256, 256, CV_8UC1, cv::Scalar(a));
    BlendImageOntoFrame(frame, image, &mask, {0, 0});
    for (int f = 0; f < 256; ++f) {
      const uint8_t* row = frame.ptr<uint8_t>(f);
      for (int o = 0; o < 256; ++o) {
        // The sum is truncated, not its two terms. For f = 100, o = 200, a = 64 the terms are
        // 74.90 and 50.20, which add up to 125.10 and give 125; truncating each first would give
        // 124.
        const int expected = static_cast<int>(f * (255.0 - a) / 255.0 + o * static_cast<double>(a) / 255.0);
        // Wrong pixels are counted and checked once at the end, since an expectation for each of
        // the 256³ combinations would be slow and could flood the output.
        mismatches += row[o * 3] != expected || row[o * 3 + 1] != expected || row[o * 3 + 2] != expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(EffectTest, ClippedAtNegativePosition) {
  // Each pixel stores its own column in blue and row in green, so a drawn pixel tells which part
  // of the image it came from.
  cv::Mat image(50, 100, CV_8UC3);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(x, y, 200);
  CTestImageEffect effect;
  effect.SetImages(image);
  effect.SetPosition(-20, -10);
  cv::Mat frame(360, 480, CV_8UC3, cv::Scalar(1, 2, 3));
  ASSERT_TRUE(effect.Apply(frame, false));
  for (int y = 0; y < 45; ++y) {
    for (int x = 0; x < 85; ++x) {
      // At (-20, -10) the 100 × 50 image covers frame columns 0 to 79 and rows 0 to 39, and frame
      // pixel (0, 0) shows image pixel (20, 10). The loops run five pixels further to see that the
      // background starts exactly there.
      const cv::Vec3b expected = x < 80 && y < 40 ? cv::Vec3b(x + 20, y + 10, 200) : cv::Vec3b(1, 2, 3);
      ASSERT_EQ(frame.at<cv::Vec3b>(y, x), expected) << x << "," << y;
    }
  }
  // At the far corner only the image's top-left part shows.
  effect.SetPosition(470, 355);
  ASSERT_TRUE(effect.Apply(frame, false));
  // Image column 479 − 470 = 9 and row 359 − 355 = 4 land in the frame's last pixel. Row 354 is
  // just above the image and keeps the background.
  EXPECT_EQ(frame.at<cv::Vec3b>(359, 479), cv::Vec3b(9, 4, 200));
  EXPECT_EQ(frame.at<cv::Vec3b>(354, 479), cv::Vec3b(1, 2, 3));
}

TEST(EffectTest, ApplyOutsideOrWithoutImage) {
  CTestImageEffect effect;
  effect.SetImages(cv::Mat(10, 10, CV_8UC3, cv::Scalar(200, 200, 200)));
  cv::Mat frame(20, 20, CV_8UC3, cv::Scalar(5, 5, 5));
  const cv::Mat before = frame.clone();
  // The first three positions only touch the frame: x or y = 20 starts just past the last pixel,
  // and x = -10 ends a 10-pixel image just before the first. An off-by-one in the clipping would
  // draw a line here.
  for (cv::Point position : {cv::Point(20, 0), cv::Point(0, 20), cv::Point(-10, 0), cv::Point(-500, -500)}) {
    effect.SetPosition(position.x, position.y);
    EXPECT_TRUE(effect.Apply(frame, true));  // entirely outside: draws nothing, still true
    EXPECT_TRUE(SameMat(frame, before));
  }
  cv::Mat empty;
  // Drawing nothing because the image is out of view counts as success; a missing frame or a
  // missing image is a failure.
  EXPECT_FALSE(effect.Apply(empty, false));

  CImageEffect bare;  // no current image
  bare.SetSize(5, 5);
  EXPECT_FALSE(bare.Apply(frame, false));
  EXPECT_TRUE(SameMat(frame, before));
}

TEST(EffectTest, ApplyScalesToTheSizeAndStartsFromTheSourceEachFrame) {
  cv::Mat image(10, 20, CV_8UC3);
  // The upper bound of randu is exclusive, so bytes 0 to 255 occur. Random content lets the exact
  // comparisons below notice a different interpolation or a second scaling.
  cv::randu(image, 0, 256);
  cv::Mat mask(10, 20, CV_8UC1);
  cv::randu(mask, 0, 256);
  CTestImageEffect effect;
  effect.SetImages(image, mask);
  // This has to follow SetImages, which sets the size to the image's own 20 × 10. The images
  // themselves are scaled only when Apply runs.
  effect.SetSize(40, 30);
  effect.SetSelected(true);

  cv::Mat frame(50, 60, CV_8UC3, cv::Scalar(0, 0, 0));
  ASSERT_TRUE(effect.Apply(frame, true));
  cv::Mat scaled, scaledMask;
  cv::resize(image, scaled, cv::Size(40, 30), 0, 0, cv::INTER_LINEAR);
  cv::resize(mask, scaledMask, cv::Size(40, 30), 0, 0, cv::INTER_LINEAR);
  EXPECT_EQ(effect.CurrentMask().size(), cv::Size(40, 30));
  EXPECT_TRUE(SameMat(effect.CurrentMask(), scaledMask));
  // The selection border went into the current image before the blend.
  EXPECT_EQ(effect.CurrentImage().at<cv::Vec3b>(0, 0), cv::Vec3b(100, 100, 100));

  // Next frame without the selection: the current image is the clean scaled source again.
  frame.setTo(cv::Scalar(0, 0, 0));
  ASSERT_TRUE(effect.Apply(frame, false));
  // Equality with a single scaling of the original shows that neither the border nor an already
  // scaled image is carried into the next frame.
  EXPECT_TRUE(SameMat(effect.CurrentImage(), scaled));
  cv::Mat expected(50, 60, CV_8UC3, cv::Scalar(0, 0, 0));
  BlendImageOntoFrame(expected, scaled, &scaledMask, {0, 0});
  EXPECT_TRUE(SameMat(frame, expected));
}

TEST(EffectTest, SelectionBorderBands) {
  CTestImageEffect effect;
  effect.SetImages(cv::Mat(8, 9, CV_8UC3, cv::Scalar(7, 7, 7)));
  effect.DrawSelectionBorder();
  const cv::Mat& image = effect.CurrentImage();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 9; ++x) {
      // The band is three pixels wide on each side. In this 9 × 8 image that leaves columns 3 to 5
      // and rows 3 to 4 untouched.
      const bool band = x < 3 || x >= 6 || y < 3 || y >= 5;
      ASSERT_EQ(image.at<cv::Vec3b>(y, x)[1], band ? 100 : 7) << x << "," << y;
    }
  }
  // Images narrower than two bands are painted whole, without writing past them.
  CTestImageEffect tiny;
  tiny.SetImages(cv::Mat(2, 2, CV_8UC3, cv::Scalar(7, 7, 7)));
  tiny.DrawSelectionBorder();
  EXPECT_EQ(cv::countNonZero(tiny.CurrentImage().reshape(1) != 100), 0);
}

TEST(EffectTest, ResizeImagesMakesNewBuffers) {
  cv::Mat image(10, 20, CV_8UC3, cv::Scalar(1, 2, 3));
  CTestImageEffect effect;
  effect.SetImages(image, cv::Mat(10, 20, CV_8UC1, cv::Scalar(9)));
  // Holding this reference also keeps the old buffer allocated, so a new buffer can't get the same
  // address and the pointer comparisons below are meaningful.
  const cv::Mat oldImage = effect.CurrentImage();  // shares the old buffer
  // A width or height of zero or less is ignored, and so is the size the images already have.
  effect.ResizeImages(0, 5);
  effect.ResizeImages(5, -1);
  effect.ResizeImages(20, 10);
  EXPECT_EQ(effect.CurrentImage().data, oldImage.data);  // nothing to do: same buffer
  effect.ResizeImages(7, 3);
  EXPECT_EQ(effect.CurrentImage().size(), cv::Size(7, 3));
  EXPECT_EQ(effect.CurrentMask().size(), cv::Size(7, 3));
  EXPECT_NE(effect.CurrentImage().data, oldImage.data);
  EXPECT_EQ(oldImage.size(), cv::Size(20, 10));
  // A uniform image stays uniform under interpolation, so exact values can be expected after the
  // resize.
  EXPECT_EQ(effect.CurrentImage().at<cv::Vec3b>(1, 1), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(effect.CurrentMask().at<uint8_t>(2, 6), 9);
}

TEST(EffectTest, BlendRefusesMismatchedMaskAndCopiesWithout) {
  cv::Mat frame(4, 4, CV_8UC3, cv::Scalar(0, 0, 0));
  const cv::Mat image(2, 2, CV_8UC3, cv::Scalar(40, 50, 60));
  const cv::Mat wrongMask(3, 3, CV_8UC1, cv::Scalar(255));
  // A mask that is neither empty nor of the image's size stops the whole blend, rather than
  // drawing the part both cover.
  BlendImageOntoFrame(frame, image, &wrongMask, {0, 0});
  EXPECT_EQ(cv::countNonZero(frame.reshape(1)), 0);
  const cv::Mat noMask;
  BlendImageOntoFrame(frame, image, &noMask, {1, 1});
  // A null mask pointer copies just as an empty mask does. At (3, 3) only the image's first pixel
  // fits into the 4 × 4 frame and the rest is clipped.
  BlendImageOntoFrame(frame, image, nullptr, {3, 3});
  EXPECT_EQ(frame.at<cv::Vec3b>(1, 1), cv::Vec3b(40, 50, 60));
  EXPECT_EQ(frame.at<cv::Vec3b>(2, 2), cv::Vec3b(40, 50, 60));
  EXPECT_EQ(frame.at<cv::Vec3b>(3, 3), cv::Vec3b(40, 50, 60));
  EXPECT_EQ(frame.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(frame.at<cv::Vec3b>(1, 3), cv::Vec3b(0, 0, 0));
}

// ---- picture conversions ----------------------------------------------------------------------

CPicture NumberedPicture(int width, int height, bool withAlpha) {
  CPicture picture;
  // An ASSERT can't be used here, as it returns without a value and this function returns a
  // picture.
  EXPECT_TRUE(picture.Create(width, height, withAlpha));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Blue holds x, green y and red 100 + x + y, with y counted from the bottom row. The alpha
      // 10x + y is unique for fewer than ten rows, so a flipped or shifted copy can't pass.
      picture.SetPixel(x, y, x, y, 100 + x + y);
      if (withAlpha) picture.AlphaRow(y)[x] = 10 * x + y;
    }
  }
  return picture;
}

TEST(PictureConversionTest, PictureToImageAndMaskAreUpright) {
  const CPicture picture = NumberedPicture(5, 3, true);
  const cv::Mat image = PictureToImage(picture);
  const cv::Mat mask = PictureToMask(picture);
  ASSERT_EQ(image.size(), cv::Size(5, 3));
  ASSERT_EQ(image.type(), CV_8UC3);
  ASSERT_EQ(mask.type(), CV_8UC1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      // For the 3-row picture, image row 0 shows picture row 2: at x = 1 the colour is (1, 2, 103)
      // and the mask 12.
      const int py = 2 - y;  // the picture's rows run bottom-up
      EXPECT_EQ(image.at<cv::Vec3b>(y, x), cv::Vec3b(x, py, 100 + x + py));
      EXPECT_EQ(mask.at<uint8_t>(y, x), 10 * x + py);
    }
  }
  // Without alpha the mask has full size but is all zero, not empty. A blend with it would leave
  // the frame unchanged, so it does not stand for an opaque picture.
  const cv::Mat zeros = PictureToMask(NumberedPicture(5, 3, false));
  ASSERT_EQ(zeros.size(), cv::Size(5, 3));
  EXPECT_EQ(cv::countNonZero(zeros), 0);

  EXPECT_TRUE(PictureToImage(CPicture()).empty());
  EXPECT_TRUE(PictureToMask(CPicture()).empty());
}

TEST(PictureConversionTest, ImageToPictureRoundTripsAndHonoursRowStep) {
  cv::Mat big(12, 15, CV_8UC3);
  cv::randu(big, 0, 256);
  // A row of the view has 7 · 3 = 21 bytes, but the next one starts 15 · 3 = 45 bytes later. A
  // conversion that took the rows as contiguous would read the parent's other pixels.
  const cv::Mat view = big(cv::Rect(3, 2, 7, 5));  // rows of the parent's step
  const auto picture = ImageToPicture(view);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 7);
  EXPECT_EQ(picture->Height(), 5);
  const cv::Vec3b top = view.at<cv::Vec3b>(0, 2);
  const PicturePixel p = picture->GetPixel(2, 4);  // the top row is y = height − 1
  EXPECT_EQ(cv::Vec3b(p.blue, p.green, p.red), top);
  EXPECT_TRUE(SameMat(PictureToImage(*picture), view));

  EXPECT_EQ(ImageToPicture(cv::Mat()), nullptr);
  EXPECT_EQ(ImageToPicture(cv::Mat(3, 3, CV_8UC1)), nullptr);
}

TEST(PictureConversionTest, CopyPictureToImage) {
  const CPicture picture = NumberedPicture(4, 3, false);
  cv::Mat image(3, 4, CV_8UC3, cv::Scalar(255, 255, 255));
  CopyPictureToImage(picture, image);
  EXPECT_TRUE(SameMat(image, PictureToImage(picture)));

  // A larger image: what the picture does not cover reads pixel (0, 0), colour (0, 0, 100).
  cv::Mat larger(5, 6, CV_8UC3, cv::Scalar(255, 255, 255));
  CopyPictureToImage(picture, larger);
  // Row 0 is the picture's top row, y = 2, so x = 3 gives (3, 2, 105). Column 4 and rows 3 and 4
  // lie beyond the 4 × 3 picture, while (2, 0) is its real pixel (0, 0).
  EXPECT_EQ(larger.at<cv::Vec3b>(0, 3), cv::Vec3b(3, 2, 105));
  EXPECT_EQ(larger.at<cv::Vec3b>(0, 4), cv::Vec3b(0, 0, 100));
  EXPECT_EQ(larger.at<cv::Vec3b>(2, 0), cv::Vec3b(0, 0, 100));
  EXPECT_EQ(larger.at<cv::Vec3b>(3, 0), cv::Vec3b(0, 0, 100));
  EXPECT_EQ(larger.at<cv::Vec3b>(4, 5), cv::Vec3b(0, 0, 100));

  // A smaller image takes the top-left part of the picture as displayed.
  cv::Mat smaller(2, 2, CV_8UC3);
  CopyPictureToImage(picture, smaller);
  // The flip uses the picture's height, not the image's: row 1 reads y = 3 − 1 − 1 = 1, giving (1,
  // 1, 102). With the image's height it would read y = 0.
  EXPECT_EQ(smaller.at<cv::Vec3b>(1, 1), cv::Vec3b(1, 1, 102));

  cv::Mat untouched(2, 2, CV_8UC3, cv::Scalar(9, 9, 9));
  CopyPictureToImage(CPicture(), untouched);
  EXPECT_EQ(untouched.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
}

// ---- generator and clock -----------------------------------------------------------------------

TEST(EffectRandomTest, RangeSeedAndBatch) {
  SeedEffectRandom(42);
  std::vector<int> first(20000);
  std::set<int> distinct;
  long long sum = 0;
  for (int& v : first) {
    v = EffectRandom();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kEffectRandomMax);
    distinct.insert(v);
    sum += v;
  }
  // These bounds on spread, mean and extremes are loose, and the fixed seed makes the draws
  // repeatable. The set is sorted, so its two ends are the smallest and largest value drawn.
  EXPECT_GT(distinct.size(), 12000u);
  EXPECT_NEAR(static_cast<double>(sum) / first.size(), kEffectRandomMax / 2.0, 400.0);
  EXPECT_LT(*distinct.begin(), 100);
  EXPECT_GT(*distinct.rbegin(), kEffectRandomMax - 100);

  SeedEffectRandom(42);
  std::vector<int> again(20000);
  // A batch of 5 followed by single draws must repeat the first run, so both functions advance the
  // same state by one step per value.
  EffectRandomFill(again.data(), 5);
  for (size_t i = 5; i < again.size(); ++i) again[i] = EffectRandom();
  EXPECT_EQ(first, again);
  // Fills of every length (the long ones step four chains at once) continue the one sequence.
  SeedEffectRandom(42);
  // Lengths grow by one while each fill starts where the last ended. The last is 199, as 1 + … +
  // 199 = 19900 fits into 20000 and another 200 would not.
  for (size_t begin = 0, length = 1; begin + length <= again.size(); begin += length, ++length) {
    EffectRandomFill(again.data() + begin, length);
    ASSERT_TRUE(std::equal(first.begin() + begin, first.begin() + begin + length, again.begin() + begin)) << length;
  }
  SeedEffectRandom(43);
  EXPECT_NE(EffectRandom(), first[0]);
}

TEST(EffectRandomTest, ThreadsDrawDistinctValuesOfOneSequence) {
  // Two threads drawing at once take values from the one sequence, none twice.
  SeedEffectRandom(7);
  std::vector<int> expected(4000);
  // One thread draws the reference values first; the same seed then makes the two threads share
  // those 4000 values.
  EffectRandomFill(expected.data(), expected.size());
  SeedEffectRandom(7);
  std::vector<int> a(2000), b(2000);
  std::thread other([&] {
    for (int& v : b) v = EffectRandom();
  });
  // This thread draws in batches while the other draws singly, so both entry points compete for
  // the shared state. Each thread writes only its own vector.
  for (int i = 0; i < 2000; i += 100) EffectRandomFill(a.data() + i, 100);
  other.join();
  // Which thread gets which value depends on scheduling, so only the contents are compared. A
  // multiset is needed because the sequence itself may repeat a value.
  std::multiset<int> drawn(a.begin(), a.end());
  drawn.insert(b.begin(), b.end());
  EXPECT_EQ(drawn, std::multiset<int>(expected.begin(), expected.end()));
}

TEST(EffectClockTest, SteadyClockAdvancesAndDefaultIsShared) {
  const IMillisecondClock& clock = DefaultEffectClock();
  EXPECT_EQ(&clock, &DefaultEffectClock());
  const uint32_t start = clock.NowMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Unsigned subtraction gives the right elapsed time even if the counter wraps between the
  // readings. The upper limit below is generous to allow for a busy machine.
  const uint32_t elapsed = clock.NowMs() - start;
  EXPECT_GE(elapsed, 20u);
  EXPECT_LT(elapsed, 60000u);

  // The start is 16 ms before the 32-bit counter wraps, so advancing by 32 ms ends at 16.
  CManualClock manual(0xFFFFFFF0u);
  manual.AdvanceMs(0x20);
  EXPECT_EQ(manual.NowMs(), 0x10u);  // wraps; differences stay right
  EXPECT_EQ(manual.NowMs() - 0xFFFFFFF0u, 0x20u);
}

}  // namespace
}  // namespace vidorra
