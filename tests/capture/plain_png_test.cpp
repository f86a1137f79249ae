// Still PNG cameras read without the media module: the pixels must be those OpenCV's reader
// gives (cv::imread, IMREAD_COLOR) for every colour type, and the files it would turn or
// widen differently (EXIF orientation, 16 bits) are left to the module, with the same result.

#include "capture/PlainPng.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "CaptureTestFiles.h"
#include "capture/FileSource.h"

namespace vidorra {
namespace {

// Writes 8-bit samples (channels per pixel for colourType) with libpng, for the colour types
// and chunks OpenCV's writer does not make: palettes with transparency, grey with alpha,
// interlacing, an EXIF chunk.
bool WritePng(const std::string& path, int width, int height, int colourType, int bitDepth,
              const std::vector<png_byte>& samples, bool interlaced, bool palette, bool exif) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  png_byte alphas[16];
  if (palette) {
    for (int i = 0; i < 16; ++i) {
      colours[i] = {png_byte(i * 16), png_byte(255 - i * 9), png_byte(i * 5)};
      alphas[i] = png_byte(i * 17);
    }
    png_set_PLTE(png, info, colours, 16);
    png_set_tRNS(png, info, alphas, 16, nullptr);
  }
  // Orientation 6 (turned a quarter): an EXIF block in Motorola order with one entry.
  png_byte orientation[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
  if (exif) png_set_eXIf_1(png, info, sizeof orientation, orientation);
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[size_t(y)] = const_cast<png_bytep>(samples.data()) + size_t(y) * rowBytes;
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

std::vector<png_byte> Noise(size_t count, unsigned seed) {
  std::vector<png_byte> bytes(count);
  for (png_byte& b : bytes) b = png_byte((seed = seed * 1103515245u + 12345u) >> 16);
  return bytes;
}

TEST(PlainPng, GivesOpenCvsPixelsOrLeavesTheFileToTheModule) {
  test::CTempFolder folder;
  const int w = 37, h = 23;  // odd sizes: rows not a multiple of anything
  cv::Mat bgr(h, w, CV_8UC3), bgra(h, w, CV_8UC4), grey(h, w, CV_8UC1), wide(h, w, CV_16UC3);
  cv::randu(bgr, 0, 256);
  cv::randu(bgra, 0, 256);
  cv::randu(grey, 0, 256);
  cv::randu(wide, 0, 65536);
  struct Case {
    const char* name;
    bool taken;  // read without the module
  };
  const Case cases[] = {
      {"bgr", true},          {"bgra", true},        {"grey", true},        {"bilevel", true},
      {"palette", true},      {"grey_alpha", true},  {"interlaced", true},  {"grey4_interlaced", true},
      {"sixteen_bits", false}, {"exif", false},      {"astronaut", true},
  };
  const std::string dir = folder.Path() + "/";
  ASSERT_TRUE(cv::imwrite(dir + "bgr.png", bgr));
  ASSERT_TRUE(cv::imwrite(dir + "bgra.png", bgra));
  ASSERT_TRUE(cv::imwrite(dir + "grey.png", grey));
  ASSERT_TRUE(cv::imwrite(dir + "bilevel.png", grey, {cv::IMWRITE_PNG_BILEVEL, 1}));
  ASSERT_TRUE(cv::imwrite(dir + "sixteen_bits.png", wide));
  std::vector<png_byte> indices = Noise(size_t(w * h), 1);
  for (png_byte& i : indices) i &= 15;
  ASSERT_TRUE(WritePng(dir + "palette.png", w, h, PNG_COLOR_TYPE_PALETTE, 8, indices, false, true, false));
  ASSERT_TRUE(WritePng(dir + "grey_alpha.png", w, h, PNG_COLOR_TYPE_GRAY_ALPHA, 8, Noise(size_t(w * h * 2), 2), false,
                       false, false));
  ASSERT_TRUE(WritePng(dir + "interlaced.png", w, h, PNG_COLOR_TYPE_RGB, 8, Noise(size_t(w * h * 3), 3), true, false,
                       false));
  ASSERT_TRUE(WritePng(dir + "grey4_interlaced.png", w, h, PNG_COLOR_TYPE_GRAY, 4, Noise(size_t((w + 1) / 2 * h), 4),
                       true, false, false));
  ASSERT_TRUE(WritePng(dir + "exif.png", w, h, PNG_COLOR_TYPE_RGB, 8, Noise(size_t(w * h * 3), 5), false, false, true));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(c.name) == "astronaut" ? std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png"
                                                                 : dir + c.name + ".png";
    const cv::Mat expected = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_EQ(expected.type(), CV_8UC3);
    cv::Mat plain;
    ASSERT_EQ(ReadPlainPng(path, plain), c.taken);
    EXPECT_EQ(IsPlainPng(path), c.taken);  // the EXIF chunk here comes before the pixels
    if (c.taken) {
      ASSERT_EQ(plain.size(), expected.size());
      EXPECT_EQ(cv::norm(plain, expected, cv::NORM_INF), 0.0);
    }
    CFileSource source(path);
    ASSERT_TRUE(source.Open());
    cv::Mat frame(expected.size(), CV_8UC3, cv::Scalar(0, 0, 0));
    ASSERT_TRUE(source.ReadFrame(frame, std::chrono::milliseconds(0)));
    EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0.0);
  }
  // Not PNGs, cut off, missing: declined, the picture untouched.
  const cv::Mat untouched(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
  ASSERT_TRUE(cv::imwrite(dir + "photo.jpg", bgr));
  {
    std::ifstream in(dir + "bgr.png", std::ios::binary);
    std::vector<char> head(100);
    in.read(head.data(), std::streamsize(head.size()));
    std::ofstream(dir + "cut.png", std::ios::binary).write(head.data(), std::streamsize(head.size()));
  }
  for (const char* name : {"photo.jpg", "cut.png", "missing.png"}) {
    cv::Mat picture = untouched;
    EXPECT_FALSE(ReadPlainPng(dir + name, picture)) << name;
    EXPECT_EQ(picture.data, untouched.data) << name;
  }
}

}  // namespace
}  // namespace vidorra
