#include "frame/ColourConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

using namespace vidorra;

namespace {

// The table-driven group walk, written out literally as the reference.
struct ReferenceTables {
  int32_t y[3][256], u[3][256], v[3][256];  // [R, G, B][value]
  uint8_t clamp[1024];
  ReferenceTables() {
    const int ky[3] = {16831, 33040, 6412}, ku[3] = {-9702, -19046, 28748}, kv[3] = {28783, -24105, -4678};
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) {
        y[c][i] = i * ky[c];
        u[c][i] = i * ku[c];
        v[c][i] = i * kv[c];
      }
    for (int i = 0; i < 1024; ++i) clamp[i] = static_cast<uint8_t>(i < 384 ? 0 : i < 640 ? i - 384 : 255);
  }
  uint8_t Y(int r, int g, int b) const { return clamp[400 + ((y[0][r] + y[1][g] + y[2][b]) >> 16)]; }
  uint8_t U(int r, int g, int b) const { return clamp[512 + ((u[0][r] + u[1][g] + u[2][b]) >> 16)]; }
  uint8_t V(int r, int g, int b) const { return clamp[512 + ((v[0][r] + v[1][g] + v[2][b]) >> 16)]; }
};

// rgbAt(x, y) gives R, G, B of a source pixel.
template <typename RgbAt>
void ReferenceConvert(RgbAt rgbAt, uint8_t* dst, int w, int h) {
  static const ReferenceTables t;
  uint8_t* yPlane = dst;
  uint8_t* uPlane = dst + w * h;
  uint8_t* vPlane = dst + w * h + w * h / 4;
  for (int g = 0; g < h / 4; ++g) {
    for (int p = 0; p < w / 2; ++p) {
      for (int half = 0; half < 2; ++half) {
        const int top = 4 * g + 2 * half;
        const auto [r, gr, b] = rgbAt(2 * p, top);
        uPlane[(2 * g + half) * (w / 2) + p] = t.U(r, gr, b);
        vPlane[(2 * g + half) * (w / 2) + p] = t.V(r, gr, b);
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const auto [r2, g2, b2] = rgbAt(2 * p + dx, top + dy);
            yPlane[(top + dy) * w + 2 * p + dx] = t.Y(r2, g2, b2);
          }
      }
    }
  }
}

// R, G, B of pixel (x, y) in each source layout.
std::array<int, 3> PixelOf(SourceLayout layout, const std::vector<uint8_t>& s, int w, int h, int x, int y) {
  const size_t packed = (static_cast<size_t>(y) * w + x) * 3;
  const size_t planar = static_cast<size_t>(y) * w + x;
  const size_t plane = static_cast<size_t>(w) * h;
  switch (layout) {
    case SourceLayout::kBgr: return {s[packed + 2], s[packed + 1], s[packed]};
    case SourceLayout::kRgb: return {s[packed], s[packed + 1], s[packed + 2]};
    case SourceLayout::kPlanarRgb: return {s[planar], s[planar + plane], s[planar + 2 * plane]};
    case SourceLayout::kPlanarBgr: break;
  }
  return {s[planar + 2 * plane], s[planar + plane], s[planar]};
}

constexpr size_t kGuard = 64;
constexpr uint8_t kFill = 0xA5;

const SourceLayout kLayouts[] = {SourceLayout::kBgr, SourceLayout::kRgb, SourceLayout::kPlanarRgb,
                                 SourceLayout::kPlanarBgr};

using Converter = void (*)(const uint8_t*, uint8_t*, int, int);
Converter NamedConverter(SourceLayout layout) {
  switch (layout) {
    case SourceLayout::kBgr: return ConvertBgrToI420;
    case SourceLayout::kRgb: return ConvertRgbToI420;
    case SourceLayout::kPlanarRgb: return ConvertPlanarRgbToI420;
    case SourceLayout::kPlanarBgr: break;
  }
  return ConvertPlanarBgrToI420;
}

// The named converters and each kernel the processor runs, on odd and even sizes below,
// around and across the vector blocks (32 packed pixels; 16 and 32 planar): whole blocks, a
// last block overlapping the one before by 2 to 30 pixels, odd widths and heights that are
// not a multiple of 4.
TEST(ColourConversion, MatchesTheTableWalkBitExactForEveryLayoutKernelAndSize) {
  const std::pair<int, int> sizes[] = {{2, 4},   {8, 8},   {320, 240}, {6, 7},  {7, 6},  {9, 9},  {3, 5},
                                       {1, 4},   {4, 3},   {2, 1},     {31, 4}, {32, 4}, {33, 5}, {34, 6},
                                       {35, 7},  {47, 9},  {62, 8},    {63, 11}, {64, 4}, {65, 6}, {66, 5},
                                       {97, 13}, {161, 10}, {321, 243}};
  std::mt19937 random(7);
  for (SourceLayout layout : kLayouts) {
    for (auto [w, h] : sizes) {
      std::vector<uint8_t> source(static_cast<size_t>(w) * h * 3);
      for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
      const size_t size = static_cast<size_t>(w) * h * 3 / 2;
      // The destination sits between two guard zones; unwritten bytes must keep kFill.
      std::vector<uint8_t> expected(size + 2 * kGuard, kFill);
      ReferenceConvert([&](int x, int y) { return PixelOf(layout, source, w, h, x, y); }, expected.data() + kGuard,
                       w, h);
      std::vector<uint8_t> actual(size + 2 * kGuard, kFill);
      NamedConverter(layout)(source.data(), actual.data() + kGuard, w, h);
      EXPECT_EQ(actual, expected) << "layout " << static_cast<int>(layout) << ", " << w << " x " << h;
      for (ConversionKernel kernel : {ConversionKernel::kPlain, ConversionKernel::kAvx2}) {
        if (!IsKernelSupported(kernel)) continue;
        std::fill(actual.begin(), actual.end(), kFill);
        ConvertToI420With(kernel, layout, source.data(), actual.data() + kGuard, w, h);
        EXPECT_EQ(actual, expected) << "kernel " << static_cast<int>(kernel) << ", layout "
                                    << static_cast<int>(layout) << ", " << w << " x " << h;
      }
    }
  }
}

TEST(ColourConversion, PrimaryColoursBlackAndWhite) {
  struct Case {
    uint8_t r, g, b, y, u, v;
  } cases[] = {
      {0, 0, 0, 16, 128, 128},     {255, 255, 255, 234, 128, 128}, {255, 0, 0, 81, 90, 239},
      {0, 255, 0, 144, 53, 34},    {0, 0, 255, 40, 239, 109},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bgr(4 * 4 * 3);
    for (size_t i = 0; i < bgr.size(); i += 3) {
      bgr[i] = c.b;
      bgr[i + 1] = c.g;
      bgr[i + 2] = c.r;
    }
    std::vector<uint8_t> out(4 * 4 * 3 / 2);
    ConvertBgrToI420(bgr.data(), out.data(), 4, 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], c.y);
    for (int i = 16; i < 20; ++i) EXPECT_EQ(out[i], c.u);
    for (int i = 20; i < 24; ++i) EXPECT_EQ(out[i], c.v);
  }
}

TEST(ColourConversion, ChromaIsPointSampledFromTheTopLeftPixel) {
  std::vector<uint8_t> bgr(2 * 4 * 3, 0);  // 2 × 4, black
  bgr[0] = bgr[1] = bgr[2] = 255;          // top-left pixel white
  std::vector<uint8_t> out(2 * 4 * 3 / 2);
  ConvertBgrToI420(bgr.data(), out.data(), 2, 4);
  EXPECT_EQ(out[0], 234);
  EXPECT_EQ(out[1], 16);
  EXPECT_EQ(out[2], 16);
  EXPECT_EQ(out[3], 16);
  EXPECT_EQ(out[8], 128);   // U of the upper block
  EXPECT_EQ(out[10], 128);  // V of the upper block
}

TEST(ColourConversion, PlaneOffsetsAt320x240) {
  EXPECT_EQ(I420Size(320, 240), 115200);
  std::vector<uint8_t> bgr(320 * 240 * 3, 0);
  for (size_t i = 0; i < bgr.size(); i += 3) bgr[i + 2] = 255;  // red
  std::vector<uint8_t> out(115200, 0);
  ConvertBgrToI420(bgr.data(), out.data(), 320, 240);
  EXPECT_EQ(out[76799], 81);   // last luma byte
  EXPECT_EQ(out[76800], 90);   // first U byte
  EXPECT_EQ(out[95999], 90);   // last U byte
  EXPECT_EQ(out[96000], 239);  // first V byte
  EXPECT_EQ(out[115199], 239);
}

// Every kernel the processor runs gives the plain kernel's bytes. A picture set in which
// every 24-bit colour lands on a chroma-sampled pixel (even row, even column) of the frames'
// layout (the arithmetic is shared by all layouts), then random pictures of sizes around the vector block widths (tails, odd widths, rows that
// are not a multiple of 4).
const ConversionKernel kKernels[] = {ConversionKernel::kAvx2};
void ExpectSameAsPlain(ConversionKernel kernel, SourceLayout layout, const std::vector<uint8_t>& source, int w,
                       int h) {
  const size_t size = static_cast<size_t>(w) * h * 3 / 2;
  std::vector<uint8_t> fast(size + 2 * kGuard, kFill), plain(size + 2 * kGuard, kFill);
  ConvertToI420With(kernel, layout, source.data(), fast.data() + kGuard, w, h);
  ConvertToI420With(ConversionKernel::kPlain, layout, source.data(), plain.data() + kGuard, w, h);
  ASSERT_EQ(fast, plain) << "layout " << static_cast<int>(layout) << ", " << w << " x " << h;
}

TEST(ColourConversion, VectorKernelsMatchThePlainOneForEveryColour) {
  constexpr int w = 1024, h = 1024;
  constexpr int samples = (w / 2) * (h / 2);
  std::vector<uint8_t> source(static_cast<size_t>(w) * h * 3);
  std::mt19937 random(11);
  for (ConversionKernel kernel : kKernels) {
    if (!IsKernelSupported(kernel)) continue;
    for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
    for (uint32_t first = 0; first < (1u << 24); first += samples) {
      for (int s = 0; s < samples; ++s) {
        const uint32_t colour = first + static_cast<uint32_t>(s);
        const size_t i = static_cast<size_t>(2 * (s / (w / 2))) * w + 2 * (s % (w / 2));
        for (int c = 0; c < 3; ++c) source[3 * i + c] = static_cast<uint8_t>(colour >> (8 * c));
      }
      ExpectSameAsPlain(kernel, SourceLayout::kBgr, source, w, h);
    }
  }
}

TEST(ColourConversion, VectorKernelsMatchThePlainOneAtRandomSizes) {
  std::mt19937 random(5);
  for (ConversionKernel kernel : kKernels) {
    if (!IsKernelSupported(kernel)) continue;
    for (int round = 0; round < 200; ++round) {
      const int w = 1 + static_cast<int>(random() % 100);
      const int h = 1 + static_cast<int>(random() % 13);
      std::vector<uint8_t> source(static_cast<size_t>(w) * h * 3);
      for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
      for (SourceLayout layout : kLayouts) ExpectSameAsPlain(kernel, layout, source, w, h);
    }
  }
}

}  // namespace
