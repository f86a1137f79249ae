/*
 * Checks how output frames are laid out in memory as I420, YUY2 and BGRx: byte counts and strides,
 * which picture sizes each format accepts, and the bytes the converter writes. The YUV tests take
 * ConvertBgrToI420 as their reference and compare byte for byte, so they show agreement with that
 * function, not colour accuracy. Random pictures feed these comparisons, and the last test checks
 * that a refused conversion leaves the destination buffer as it was.
 */
#include "output/FrameFormat.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "frame/ColourConversion.h"

namespace vidorra {
namespace {

cv::Mat ColourPicture(cv::Size size) {
  cv::Mat picture(size, CV_8UC3);
  // The upper bound of randu is exclusive, so 256 lets byte values up to 255 occur.
  cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(256));
  return picture;
}

TEST(FrameFormatTest, SizesStridesAndUsableSizes) {
  const cv::Size vga(640, 480);
  EXPECT_EQ(OutputFrameBytes(EOutputFormat::kI420, vga), 640u * 480 * 3 / 2);
  EXPECT_EQ(OutputFrameBytes(EOutputFormat::kYuy2, vga), 640u * 480 * 2);
  EXPECT_EQ(OutputFrameBytes(EOutputFormat::kBgrx, vga), 640u * 480 * 4);
  EXPECT_EQ(OutputFrameBytes(EOutputFormat::kBgrx, cv::Size()), 0u);
  EXPECT_EQ(OutputFrameStride(EOutputFormat::kI420, 640), 640);
  EXPECT_EQ(OutputFrameStride(EOutputFormat::kYuy2, 640), 1280);
  EXPECT_EQ(OutputFrameStride(EOutputFormat::kBgrx, 640), 2560);

  struct Case {
    cv::Size size;
    // Whether the YUV formats take the size. 642 and 482 are even and still refused: the width has
    // to divide by 8 and the height by 4.
    bool yuv;
  } cases[] = {{{640, 480}, true}, {{320, 240}, true}, {{642, 480}, false},
               {{640, 482}, false}, {{7, 5}, false},   {{0, 480}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size);
    EXPECT_EQ(IsOutputFormatUsable(EOutputFormat::kI420, c.size), c.yuv);
    EXPECT_EQ(IsOutputFormatUsable(EOutputFormat::kYuy2, c.size), c.yuv);
    EXPECT_EQ(IsOutputFormatUsable(EOutputFormat::kBgrx, c.size), !c.size.empty());
  }
}

TEST(FrameFormatTest, I420IsTheProjectsConversion) {
  const cv::Mat picture = ColourPicture({64, 48});
  std::vector<uint8_t> expected(size_t(I420Size(64, 48)));
  ConvertBgrToI420(picture.data, expected.data(), 64, 48);
  std::vector<uint8_t> out(expected.size());
  CFrameConverter converter;
  ASSERT_TRUE(converter.Convert(picture, EOutputFormat::kI420, out.data(), out.size()));
  EXPECT_EQ(out, expected);
}

TEST(FrameFormatTest, Yuy2InterleavesTheI420SamplesRowByRow) {
  const cv::Mat picture = ColourPicture({16, 8});
  std::vector<uint8_t> i420(size_t(I420Size(16, 8)));
  ConvertBgrToI420(picture.data, i420.data(), 16, 8);
  // The planes follow one another: 128 luma bytes, then 8 x 4 = 32 bytes of U, then 32 of V.
  const uint8_t* u = i420.data() + 16 * 8;
  const uint8_t* v = u + 8 * 4;
  std::vector<uint8_t> out(16 * 8 * 2);
  CFrameConverter converter;
  ASSERT_TRUE(converter.Convert(picture, EOutputFormat::kYuy2, out.data(), out.size()));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; x += 2) {
      // Four bytes hold two pixels as Y0 U Y1 V, and two picture rows share one chroma row. For x
      // = 6, y = 5 the group starts at 5 * 32 + 12 = 172, its first luma sample is 5 * 16 + 6 = 86
      // and its chroma sample is 2 * 8 + 3 = 19.
      const uint8_t* pair = &out[size_t(y) * 32 + size_t(x) * 2];
      ASSERT_EQ(pair[0], i420[size_t(y) * 16 + x]) << x << "," << y;
      ASSERT_EQ(pair[1], u[(y / 2) * 8 + x / 2]) << x << "," << y;
      ASSERT_EQ(pair[2], i420[size_t(y) * 16 + x + 1]) << x << "," << y;
      ASSERT_EQ(pair[3], v[(y / 2) * 8 + x / 2]) << x << "," << y;
    }
  }
}

TEST(FrameFormatTest, BgrxKeepsThePixelsWithAFourthByteOf255) {
  // A view into a larger picture: rows that are not one block.
  const cv::Mat whole = ColourPicture({40, 30});
  const cv::Mat picture = whole(cv::Rect(3, 2, 31, 21));
  ASSERT_FALSE(picture.isContinuous());
  std::vector<uint8_t> out(31 * 21 * 4);
  CFrameConverter converter;
  ASSERT_TRUE(converter.Convert(picture, EOutputFormat::kBgrx, out.data(), out.size()));
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 31; ++x) {
      const cv::Vec3b pixel = picture.at<cv::Vec3b>(y, x);
      const uint8_t* got = &out[(size_t(y) * 31 + x) * 4];
      ASSERT_EQ(cv::Vec4b(got[0], got[1], got[2], got[3]), cv::Vec4b(pixel[0], pixel[1], pixel[2], 255))
          << x << "," << y;
    }
  }
}

TEST(FrameFormatTest, RefusesWithoutTouchingTheDestination) {
  CFrameConverter converter;
  const cv::Mat picture = ColourPicture({16, 8});
  std::vector<uint8_t> out(16 * 8 * 4, 0xAB);
  const std::vector<uint8_t> untouched = out;
  // BGRx needs 16 * 8 * 4 = 512 bytes, so one byte less must be refused before anything is
  // written.
  EXPECT_FALSE(converter.Convert(picture, EOutputFormat::kBgrx, out.data(), out.size() - 1));
  EXPECT_FALSE(converter.Convert(cv::Mat(8, 16, CV_8UC4, cv::Scalar::all(1)), EOutputFormat::kBgrx,
                                 out.data(), out.size()));
  EXPECT_FALSE(converter.Convert(cv::Mat(), EOutputFormat::kI420, out.data(), out.size()));
  // 18 x 8 in YUY2 would need 288 bytes and fit the buffer; the width, no multiple of 8, is what
  // gets it refused.
  EXPECT_FALSE(converter.Convert(ColourPicture({18, 8}), EOutputFormat::kYuy2, out.data(), out.size()));
  EXPECT_FALSE(converter.Convert(picture, EOutputFormat::kI420, nullptr, out.size()));
  EXPECT_EQ(out, untouched);
}

}  // namespace
}  // namespace vidorra
