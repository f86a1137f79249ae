// The picture operations' fast paths against the plain forms they replaced, on random
// pictures and parameters.

#include "effects/Picture.h"
#include "effects/SaturationRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

using namespace vidorra;

namespace {

// The three draws are arguments of one call and C++ leaves their order open, so a seed may give
// other pictures under another compiler. The comparison holds regardless, since both forms start
// from the same source.
CPicture RandomPicture(std::mt19937& random, int width, int height) {
  CPicture picture;
  picture.Create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.SetPixel(x, y, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
  return picture;
}

// Sizes are compared first, so that every row read exists in both pictures. Only the width times 3
// colour bytes of a row count; any padding up to the row stride may differ.
bool SamePixels(const CPicture& a, const CPicture& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.ColourRow(y), b.ColourRow(y), static_cast<size_t>(a.Width()) * 3) != 0) return false;
  }
  return true;
}

// The convolution as it was written first: every pixel with its own bounds checks.
bool ReferenceConvolve(CPicture& picture, const int32_t* kernel, int n, int factor, int offset) {
  if (!picture.IsValid() || kernel == nullptr || (n != 3 && n != 5)) return false;
  std::vector<uint8_t> result;
  try {
    // The result is gathered apart from the picture, because later pixels still need the
    // unfiltered values of their neighbours. Padding bytes stay 0 here and are copied back with
    // the rows.
    result.assign(static_cast<size_t>(picture.RowStride()) * picture.Height(), 0);
  } catch (const std::exception&) {
    return false;
  }
  const int h = n / 2;
  int64_t kTotal = 0;
  for (int i = 0; i < n * n; ++i) kTotal += kernel[i];
  // Wide enough for any 32-bit kernel: the sums reach 25 · 2^31 · 255 before scaling.
  using Wide = __int128;
  const int after = n - h - 1;  // neighbours after the pixel, in x and in y
  for (int y = 0; y < picture.Height(); ++y) {
    uint8_t* out = result.data() + static_cast<size_t>(y) * picture.RowStride();
    // For n = 5 and a height of 12 this holds for rows 2 to 9; in a picture lower than the kernel
    // it holds for none.
    const bool rowsInside = y >= h && y + after < picture.Height();
    for (int x = 0; x < picture.Width(); ++x, out += 3) {
      int64_t sums[3] = {0, 0, 0};  // blue, green, red
      int64_t kIn = 0;
      if (rowsInside && x >= h && x + after < picture.Width()) {
        // Whole neighbourhood inside: no bounds checks, and Kin is the kernel's total.
        kIn = kTotal;
        for (int i = 0; i < n; ++i) {
          const uint8_t* p = picture.ColourRow(y + i - h) + static_cast<size_t>(x - h) * 3;
          const int32_t* weights = kernel + n * i;
          for (int j = 0; j < n; ++j, p += 3) {
            const int64_t w = weights[j];
            sums[0] += w * p[0];
            sums[1] += w * p[1];
            sums[2] += w * p[2];
          }
        }
      } else {
        for (int i = -h; i <= after; ++i) {
          const int yy = y + i;
          if (yy < 0 || yy >= picture.Height()) continue;
          const uint8_t* row = picture.ColourRow(yy);
          // Points at the kernel row's middle weight, so that j can run from −h and index it
          // directly.
          const int32_t* weights = kernel + n * (i + h) + h;
          for (int j = -h; j <= after; ++j) {
            const int xx = x + j;
            if (xx < 0 || xx >= picture.Width()) continue;
            const int64_t w = weights[j];
            const uint8_t* p = row + static_cast<size_t>(xx) * 3;
            sums[0] += w * p[0];
            sums[1] += w * p[1];
            sums[2] += w * p[2];
            // Only weights that fell on real pixels are added, which lets the scaling below make
            // up for the missing neighbours.
            kIn += w;
          }
        }
      }
      for (int c = 0; c < 3; ++c) {
        Wide value;
        // Either zero would be a division by zero below, so the plain sum is used. A kernel
        // summing to 0 takes this way for inner pixels, whatever the factor.
        if (factor == 0 || kIn == 0) {
          value = static_cast<Wide>(offset) + sums[c];
        } else if (kIn == kTotal) {
          value = static_cast<Wide>(offset) + sums[c] / factor;
        } else {
          // Scales a border sum up to the whole kernel. With nine weights of 1, factor 9 and a
          // corner pixel, kIn is 4 and kTotal 9: four neighbours of value v give 4v · 9 / (9 · 4)
          // = v, so a flat picture keeps its brightness. The product can exceed 64 bits, and
          // multiplying before dividing keeps the fraction until the one truncation towards 0.
          value = static_cast<Wide>(offset) +
                  static_cast<Wide>(sums[c]) * kTotal / (static_cast<Wide>(factor) * kIn);
        }
        // Clamped while still wide; narrowing first would wrap, turning 256 into 0.
        out[c] = value < 0 ? 0 : value > 255 ? 255 : static_cast<uint8_t>(value);
      }
    }
  }
  for (int y = 0; y < picture.Height(); ++y)
    std::memcpy(picture.ColourRow(y), result.data() + static_cast<size_t>(y) * picture.RowStride(), picture.RowStride());
  return true;
}

TEST(PictureFastPath, ConvolveMatchesThePerPixelForm) {
  std::mt19937 random(9);
  const int weightRanges[] = {2, 20, 1000, 400000, 2000000000};  // the last ones leave 32-bit sums
  for (int round = 0; round < 300; ++round) {
    const int n = round % 2 == 0 ? 3 : 5;
    const int range = weightRanges[random() % 5];
    int32_t kernel[25];
    // Gives −range to range. For the largest range the modulus is 4000000001, too big for a signed
    // 32-bit number, hence the 64-bit steps.
    for (int32_t& w : kernel) w = static_cast<int32_t>(static_cast<int64_t>(random() % (2 * static_cast<uint64_t>(range) + 1)) - range);
    if (round % 7 == 0 && range <= 1000) {  // weights summing to 0, as emboss
      int32_t total = 0;
      for (int i = 0; i < n * n; ++i) total += kernel[i];
      // The middle weight (index 4 or 12) takes up the whole difference.
      kernel[n * n / 2] -= total;
    }
    const int factors[] = {0, 1, -1, 2, 3, 9, -7, 25, 255, 1000003, -2147483647 - 1, 2147483647};
    const int factor = factors[random() % 12];
    const int offset = static_cast<int>(random() % 512) - 256;
    // Sizes start at 1, so some pictures are smaller than the kernel and consist of border pixels
    // only.
    const int width = 1 + static_cast<int>(random() % 40);
    const int height = 1 + static_cast<int>(random() % 12);
    const CPicture source = RandomPicture(random, width, height);
    // Both forms work in place, so each gets its own copy.
    CPicture fast = source, plain = source;
    ASSERT_TRUE(fast.Convolve(kernel, n, factor, offset));
    ASSERT_TRUE(ReferenceConvolve(plain, kernel, n, factor, offset));
    ASSERT_TRUE(SamePixels(fast, plain)) << "round " << round << ": " << width << " x " << height << ", n " << n
                                         << ", factor " << factor << ", offset " << offset;
  }
}

// Every colour (under the sanitizers' slow builds every 61st) through both saturation kernels
// against RgbToHsl and HslToRgb, the plain forms, for the amounts the filters use (sepia −100;
// light 30 in the benchmark) and the ends of the range. The picture's rows are 4095 pixels,
// so that the vector kernel leaves a scalar tail on each.
TEST(PictureFastPath, SaturationKernelsMatchThePlainFormForEveryColour) {
#ifdef NDEBUG
  constexpr uint32_t kStep = 1;
#else
  constexpr uint32_t kStep = 61;
#endif
  constexpr uint32_t kColours = 1u << 24;
  constexpr size_t kWidth = 4095;
  // Rounded up so that the last partial step counts: with step 61 there are 275037 colours, the
  // last one being 16777196, still below 2^24.
  const size_t count = (kColours + kStep - 1) / kStep;
  // With every colour, 4097 full rows hold 16777215 pixels and one more row is needed for the
  // last. The unused rest of that row stays black and is not compared.
  const size_t rows = (count + kWidth - 1) / kWidth;
  std::vector<uint8_t> source(rows * kWidth * 3);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t colour = static_cast<uint32_t>(i) * kStep;
    // The colour's low byte is blue and its high byte red, the order in which the pixels are
    // stored.
    source[3 * i] = static_cast<uint8_t>(colour);
    source[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
    source[3 * i + 2] = static_cast<uint8_t>(colour >> 16);
  }
  std::vector<uint8_t> expected(source.size()), scalar(source.size()), vector(source.size());
  for (const int amount : {-100, 30, -255, -1, 1, 255}) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* in = &source[3 * i];
      uint8_t* out = &expected[3 * i];
      std::copy(in, in + 3, out);
      if (in[0] == in[1] && in[1] == in[2]) continue;  // greys stay
      uint8_t h, s, l;
      RgbToHsl(in[2], in[1], in[0], h, s, l);
      // The sum is clamped as an int before narrowing: 250 + 30 becomes 255, not 24.
      HslToRgb(h, static_cast<uint8_t>(std::clamp(s + amount, 0, 255)), l, out[2], out[1], out[0]);
    }
    // The kernels overwrite their rows, so each amount must start from the source again.
    scalar = source;
    vector = source;
    for (size_t row = 0; row < rows; ++row) {
      AdjustSaturationRow(SaturationKernel::kScalar, &scalar[row * kWidth * 3], kWidth, amount);
      AdjustSaturationRow(SaturationKernel::kAvx2, &vector[row * kWidth * 3], kWidth, amount);
    }
    for (const auto& [name, result] : {std::pair{"scalar", &scalar}, std::pair{"AVX2", &vector}}) {
      const auto [mismatch, unused] = std::mismatch(expected.begin(), expected.begin() + 3 * count, result->begin());
      if (mismatch == expected.begin() + 3 * count) continue;
      // The mismatch is a byte position; dividing by 3 gives the pixel, whichever channel
      // differed.
      const size_t i = static_cast<size_t>(mismatch - expected.begin()) / 3;
      // Does not end the test, so the other kernel and the remaining amounts are still checked;
      // only the first wrong colour of each is reported.
      ADD_FAILURE() << name << " kernel, amount " << amount << ": colour " << int{source[3 * i + 2]} << ","
                    << int{source[3 * i + 1]} << "," << int{source[3 * i]} << " (R,G,B) gives "
                    << int{(*result)[3 * i + 2]} << "," << int{(*result)[3 * i + 1]} << "," << int{(*result)[3 * i]}
                    << " instead of " << int{expected[3 * i + 2]} << "," << int{expected[3 * i + 1]} << ","
                    << int{expected[3 * i]};
    }
  }
  // Skipping comes last, after the scalar kernel has been compared.
  if (!IsSaturationKernelSupported(SaturationKernel::kAvx2)) GTEST_SKIP() << "no AVX2: the vector kernel ran as the scalar one";
}

}  // namespace
