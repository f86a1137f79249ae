#include "effects/PixelBlend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace vidorra;

namespace {

// The vector kernel's division is exact over every 16-bit value, so over every reachable sum
// f·(255 − a) + o·a ≤ 255·255.
TEST(PixelBlend, DivisionBy255IsExactOverTheWholeRange) {
  int mismatches = 0;
  for (uint32_t x = 0; x <= 0xFFFF; ++x) mismatches += DivideBy255(x) != x / 255;
  EXPECT_EQ(mismatches, 0);
}

// The vector kernels this processor runs (the tests skip without any).
std::vector<BlendKernel> VectorKernels() {
  std::vector<BlendKernel> kernels;
  for (BlendKernel kernel : {BlendKernel::kAvx2, BlendKernel::kAvx512}) {
    if (IsBlendKernelSupported(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

// Every frame byte, image byte and alpha through each vector kernel (a row per alpha whose
// colour bytes run through all 65536 pairs) against the plain one.
TEST(PixelBlend, VectorKernelMatchesThePlainOneForEveryValue) {
  if (VectorKernels().empty()) GTEST_SKIP() << "no AVX2 on this processor";
  constexpr size_t kCount = 65536 / 3 + 1;
  std::vector<uint8_t> frame(3 * kCount), image(3 * kCount), mask(kCount);
  for (size_t j = 0; j < 3 * kCount; ++j) {
    frame[j] = static_cast<uint8_t>(j);
    image[j] = static_cast<uint8_t>(j >> 8);
  }
  for (int alpha = 0; alpha < 256; ++alpha) {
    std::fill(mask.begin(), mask.end(), static_cast<uint8_t>(alpha));
    std::vector<uint8_t> plain = frame;
    BlendMaskedRow(BlendKernel::kPlain, plain.data(), image.data(), mask.data(), kCount);
    for (BlendKernel kernel : VectorKernels()) {
      std::vector<uint8_t> vector = frame;
      BlendMaskedRow(kernel, vector.data(), image.data(), mask.data(), kCount);
      ASSERT_EQ(vector, plain) << "alpha " << alpha << ", kernel " << static_cast<int>(kernel);
    }
  }
}

// Random rows whose masks mix runs of 0 and 255 (the kernel's skip and copy blocks) with
// random values, at lengths around the 32- and 64-pixel blocks.
TEST(PixelBlend, VectorKernelMatchesThePlainOne) {
  if (VectorKernels().empty()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 random(3);
  for (int round = 0; round < 2000; ++round) {
    const size_t count = random() % 300;
    std::vector<uint8_t> frame(3 * count), image(3 * count), mask(count);
    for (uint8_t& b : frame) b = static_cast<uint8_t>(random());
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    for (size_t i = 0; i < count;) {
      const size_t run = 1 + random() % 40;
      const int kind = static_cast<int>(random() % 3);  // 0: transparent, 1: opaque, 2: random
      for (size_t k = 0; k < run && i < count; ++k, ++i) {
        mask[i] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(random());
      }
    }
    std::vector<uint8_t> plain = frame;
    BlendMaskedRow(BlendKernel::kPlain, plain.data(), image.data(), mask.data(), count);
    for (BlendKernel kernel : VectorKernels()) {
      std::vector<uint8_t> vector = frame;
      BlendMaskedRow(kernel, vector.data(), image.data(), mask.data(), count);
      ASSERT_EQ(vector, plain) << "round " << round << ", " << count << " pixels, kernel " << static_cast<int>(kernel);
    }
  }
}

}  // namespace
