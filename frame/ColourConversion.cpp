#include "frame/ColourConversion.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace vidorra {
namespace {

// The sums never leave 16..234 (Y) and 16..239 (U, V) for 8-bit inputs, so no clamp is needed;
// >> on a negative int is an arithmetic shift (rounds toward minus infinity) in C++20.
inline uint8_t LumaOf(int r, int g, int b) {
  return static_cast<uint8_t>(((16831 * r + 33040 * g + 6412 * b) >> 16) + 16);
}
inline uint8_t BlueDifferenceOf(int r, int g, int b) {
  return static_cast<uint8_t>(((-9702 * r - 19046 * g + 28748 * b) >> 16) + 128);
}
inline uint8_t RedDifferenceOf(int r, int g, int b) {
  return static_cast<uint8_t>(((28783 * r - 24105 * g - 4678 * b) >> 16) + 128);
}

// Where a source's R, G and B of pixel (x, y) are: packed (step 3 between pixels, channel
// offsets within the pixel) or planar (step 1, channel offsets of whole planes).
struct ChannelOffsets {
  long red;  // offsets from a pixel's position to its channels
  long green;
  long blue;
};

// One source row and its output rows. chroma is false on the odd rows, which give no chroma.
struct RowJob {
  const uint8_t* red;
  const uint8_t* green;
  const uint8_t* blue;
  uint8_t* luma;
  uint8_t* u;  // null on rows without chroma
  uint8_t* v;
  int width;   // pixels converted (even)
};

// Plain kernel: pixels from `first` on (first even) to the end of the row.
template <int Step>
void ConvertRowPlain(const RowJob& row, int first) {
  for (int x = first; x < row.width; ++x) {
    row.luma[x] = LumaOf(row.red[x * Step], row.green[x * Step], row.blue[x * Step]);
  }
  if (row.u == nullptr) return;
  for (int p = first / 2; p < row.width / 2; ++p) {
    const int r = row.red[2 * p * Step], g = row.green[2 * p * Step], b = row.blue[2 * p * Step];
    row.u[p] = BlueDifferenceOf(r, g, b);
    row.v[p] = RedDifferenceOf(r, g, b);
  }
}

// AVX2 kernel. Each sum is formed exactly in 32-bit lanes with pmaddwd on pairs of 16-bit
// values: (B, R) pairs against two coefficients plus (G, G) or (G, 0) pairs against the green
// coefficient (halved when it does not fit in 16 bits), then shifted and offset as above.
struct Coefficients {
  int16_t blue, red;     // for the (B, R) pairs
  int16_t green1, green2;  // for the (G, G) pairs (green2 is 0 for a (G, 0) pair)
};
constexpr Coefficients kLuma{6412, 16831, 16520, 16520};         // 33040 = 2 · 16520
constexpr Coefficients kBlueDiff{28748, -9702, -9523, -9523};    // −19046 = 2 · −9523
constexpr Coefficients kRedDiff{-4678, 28783, -24105, 0};

__attribute__((target("avx2"))) inline __m256i PairCoefficients(int16_t first, int16_t second) {
  return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first)) |
                           (static_cast<int32_t>(static_cast<uint16_t>(second)) << 16));
}

// 16 results as 16-bit lanes (value before the offset) from 16 pixels in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i Combine(__m256i b, __m256i g, __m256i r, const Coefficients& k) {
  const __m256i br = PairCoefficients(k.blue, k.red);
  const __m256i gg = PairCoefficients(k.green1, k.green2);
  const __m256i greenLow = _mm256_unpacklo_epi16(g, g);
  const __m256i greenHigh = _mm256_unpackhi_epi16(g, g);
  const __m256i low = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(b, r), br),
                                       _mm256_madd_epi16(greenLow, gg));
  const __m256i high = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(b, r), br),
                                        _mm256_madd_epi16(greenHigh, gg));
  // unpack and pack work within 128-bit lanes, so the pixel order comes back as it was.
  return _mm256_packs_epi32(_mm256_srai_epi32(low, 16), _mm256_srai_epi32(high, 16));
}

// 16 bytes from 16 results in 16-bit lanes plus offset (results lie in 0..255).
__attribute__((target("avx2"))) inline void Store16(uint8_t* out, __m256i values, int16_t offset) {
  values = _mm256_add_epi16(values, _mm256_set1_epi16(offset));
  const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

// Planar rows: the three channels of 16 pixels from x on, as bytes.
__attribute__((target("avx2"))) inline void LoadPlanar16(const RowJob& row, int x, __m128i& r, __m128i& g, __m128i& b) {
  r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.red + x));
  g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.green + x));
  b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.blue + x));
}

// The even pixels of first and then second as 16 lanes of 16 bits: the low byte of each pair.
__attribute__((target("avx2"))) inline __m256i Evens(__m128i first, __m128i second) {
  const __m128i evenMask = _mm_set1_epi16(0x00FF);
  return _mm256_set_m128i(_mm_and_si128(second, evenMask), _mm_and_si128(first, evenMask));
}

__attribute__((target("avx2"))) void ConvertPlanarRowAvx2(const RowJob& row) {
  const bool chroma = row.u != nullptr;
  const int block = chroma ? 32 : 16;  // a chroma row takes 32 pixels for 16 chroma samples
  int x = 0;
  for (; x + block <= row.width; x += block) {
    __m128i r0, g0, b0;
    LoadPlanar16(row, x, r0, g0, b0);
    const __m256i r0w = _mm256_cvtepu8_epi16(r0), g0w = _mm256_cvtepu8_epi16(g0), b0w = _mm256_cvtepu8_epi16(b0);
    Store16(row.luma + x, Combine(b0w, g0w, r0w, kLuma), 16);
    if (!chroma) continue;
    __m128i r1, g1, b1;
    LoadPlanar16(row, x + 16, r1, g1, b1);
    const __m256i r1w = _mm256_cvtepu8_epi16(r1), g1w = _mm256_cvtepu8_epi16(g1), b1w = _mm256_cvtepu8_epi16(b1);
    Store16(row.luma + x + 16, Combine(b1w, g1w, r1w, kLuma), 16);
    const __m256i re = Evens(r0, r1), ge = Evens(g0, g1), be = Evens(b0, b1);
    Store16(row.u + x / 2, Combine(be, ge, re, kBlueDiff), 128);
    Store16(row.v + x / 2, Combine(be, ge, re, kRedDiff), 128);
  }
  ConvertRowPlain<1>(row, x);
}

// Packed rows: pshufb turns four 3-byte pixels (12 bytes of one 16-byte load) straight into
// (B, R) and (G, G) pairs of 16-bit values, so pmaddwd takes them without unpacking.
struct PackedShuffles {
  __m256i blueRed;
  __m256i greenGreen;
};

__attribute__((target("avx2"))) PackedShuffles MakePackedShuffles(int blue, int green, int red) {
  alignas(16) int8_t br[16];
  alignas(16) int8_t gg[16];
  for (int i = 0; i < 4; ++i) {
    br[4 * i] = static_cast<int8_t>(3 * i + blue);
    br[4 * i + 2] = static_cast<int8_t>(3 * i + red);
    gg[4 * i] = gg[4 * i + 2] = static_cast<int8_t>(3 * i + green);
    br[4 * i + 1] = br[4 * i + 3] = gg[4 * i + 1] = gg[4 * i + 3] = -128;  // zero high bytes
  }
  return {_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(br))),
          _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(gg)))};
}

// The pairs of 16 pixels from pixel: first holds pixels 0–3 and 8–11, second 4–7 and 12–15, so
// that packing the two results gives the pixels in order. Reads 52 bytes from pixel.
struct Pairs16 {
  __m256i blueRed[2];
  __m256i greenGreen[2];
};

__attribute__((target("avx2"))) inline Pairs16 LoadPacked16(const uint8_t* pixel, const PackedShuffles& shuffles) {
  const auto load = [pixel](int quad) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 12 * quad)); };
  const __m256i first = _mm256_set_m128i(load(2), load(0));
  const __m256i second = _mm256_set_m128i(load(3), load(1));
  return {{_mm256_shuffle_epi8(first, shuffles.blueRed), _mm256_shuffle_epi8(second, shuffles.blueRed)},
          {_mm256_shuffle_epi8(first, shuffles.greenGreen), _mm256_shuffle_epi8(second, shuffles.greenGreen)}};
}

// 8 sums (before the shift) from one register of (B, R) and one of (G, G) pairs.
__attribute__((target("avx2"))) inline __m256i PairSums(__m256i blueRed, __m256i greenGreen, const Coefficients& k) {
  return _mm256_add_epi32(_mm256_madd_epi16(blueRed, PairCoefficients(k.blue, k.red)),
                          _mm256_madd_epi16(greenGreen, PairCoefficients(k.green1, k.green2)));
}

// The 32-bit lanes of the even pixels of a Pairs16 half pair: 0, 2, 4, 6 | 8, 10, 12, 14.
__attribute__((target("avx2"))) inline __m256i EvenPairs(const __m256i (&halves)[2]) {
  const __m256i first = _mm256_shuffle_epi32(halves[0], _MM_SHUFFLE(2, 0, 2, 0));
  const __m256i second = _mm256_shuffle_epi32(halves[1], _MM_SHUFFLE(2, 0, 2, 0));
  return _mm256_blend_epi32(first, second, 0xCC);
}

// The 16 luma values (before the offset) of a Pairs16 in 16-bit lanes, in pixel order.
__attribute__((target("avx2"))) inline __m256i Luma16(const Pairs16& p) {
  const __m256i first = _mm256_srai_epi32(PairSums(p.blueRed[0], p.greenGreen[0], kLuma), 16);
  const __m256i second = _mm256_srai_epi32(PairSums(p.blueRed[1], p.greenGreen[1], kLuma), 16);
  return _mm256_packs_epi32(first, second);
}

// 16 chroma values (before the offset) from the even pixels of two blocks of 16 pixels, in
// 16-bit lanes ordered 0–3, 8–11 | 4–7, 12–15 (packs works within 128-bit lanes).
__attribute__((target("avx2"))) inline __m256i Chroma16(const Pairs16& a, const Pairs16& b, const Coefficients& k) {
  const __m256i first = _mm256_srai_epi32(PairSums(EvenPairs(a.blueRed), EvenPairs(a.greenGreen), k), 16);
  const __m256i second = _mm256_srai_epi32(PairSums(EvenPairs(b.blueRed), EvenPairs(b.greenGreen), k), 16);
  return _mm256_packs_epi32(first, second);
}

// 32 packed pixels: their luma, and with u and v (not null) their 16 chroma samples each.
// Reads 4 bytes past the block's pixels.
__attribute__((target("avx2"), always_inline)) inline void ConvertPackedBlock(const uint8_t* pixels,
                                                                              const PackedShuffles& shuffles,
                                                                              uint8_t* luma, uint8_t* u, uint8_t* v) {
  const Pairs16 a = LoadPacked16(pixels, shuffles);
  const Pairs16 b = LoadPacked16(pixels + 3 * 16, shuffles);
  const __m256i lumaOffset = _mm256_set1_epi16(16);
  // packus works within 128-bit lanes: pixels 0–7, 16–23 | 8–15, 24–31; the permute orders them.
  const __m256i y = _mm256_packus_epi16(_mm256_add_epi16(Luma16(a), lumaOffset), _mm256_add_epi16(Luma16(b), lumaOffset));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma), _mm256_permute4x64_epi64(y, _MM_SHUFFLE(3, 1, 2, 0)));
  if (u == nullptr) return;
  const __m256i chromaOffset = _mm256_set1_epi16(128);
  const __m256i uv = _mm256_packus_epi16(_mm256_add_epi16(Chroma16(a, b, kBlueDiff), chromaOffset),
                                         _mm256_add_epi16(Chroma16(a, b, kRedDiff), chromaOffset));
  // Four-byte groups: U 0–3, 8–11, V 0–3, 8–11 | U 4–7, 12–15, V 4–7, 12–15.
  const __m256i ordered = _mm256_permutevar8x32_epi32(uv, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm256_castsi256_si128(ordered));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm256_extracti128_si256(ordered, 1));
}

__attribute__((target("avx2"))) void ConvertPackedRowAvx2(const RowJob& row) {
  // The pixel starts at the lowest of its channels' bytes.
  const uint8_t* start = std::min({row.red, row.green, row.blue});
  const PackedShuffles shuffles = MakePackedShuffles(static_cast<int>(row.blue - start),
                                                     static_cast<int>(row.green - start),
                                                     static_cast<int>(row.red - start));
  const bool chroma = row.u != nullptr;
  constexpr int block = 32;
  // The last load of a block reads 4 bytes past it: stop while 2 more pixels are in the row.
  int x = 0;
  for (; x + block + 2 <= row.width; x += block) {
    ConvertPackedBlock(start + 3 * x, shuffles, row.luma + x, chroma ? row.u + x / 2 : nullptr,
                       chroma ? row.v + x / 2 : nullptr);
  }
  // The rest (fewer than block + 2 pixels) through a copy with room behind it.
  const int rest = row.width - x;
  if (rest == 0) return;
  alignas(32) uint8_t pixels[3 * 2 * 32 + 16] = {};
  alignas(32) uint8_t luma[2 * 32];
  alignas(32) uint8_t u[32];
  alignas(32) uint8_t v[32];
  std::memcpy(pixels, start + 3 * x, 3 * static_cast<size_t>(rest));
  for (int k = 0; k < rest; k += block) {
    ConvertPackedBlock(pixels + 3 * k, shuffles, luma + k, chroma ? u + k / 2 : nullptr, chroma ? v + k / 2 : nullptr);
  }
  std::memcpy(row.luma + x, luma, static_cast<size_t>(rest));
  if (!chroma) return;
  std::memcpy(row.u + x / 2, u, static_cast<size_t>(rest / 2));
  std::memcpy(row.v + x / 2, v, static_cast<size_t>(rest / 2));
}

// Step: bytes between neighbouring pixels of a row (3 packed, 1 planar).
template <int Step>
void ConvertToI420(ConversionKernel kernel, const uint8_t* source, uint8_t* destination, int width,
                   int height, const ChannelOffsets& channels) {
  if (!source || !destination || width < 2 || height < 4) return;
  const int pairs = width / 2;
  const int rows = height / 4 * 4;  // whole groups of four rows only
  const long rowStep = static_cast<long>(width) * Step;
  const long lumaSize = static_cast<long>(width) * height;
  uint8_t* const uPlane = destination + lumaSize;
  uint8_t* const vPlane = destination + lumaSize + lumaSize / 4;
  const int chromaStride = width / 2;
  const bool avx2 = kernel == ConversionKernel::kAvx2 && IsKernelSupported(kernel);

  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = source + y * rowStep;
    RowJob job{row + channels.red, row + channels.green, row + channels.blue,
               destination + static_cast<long>(y) * width, nullptr, nullptr, pairs * 2};
    if ((y & 1) == 0) {  // chroma row y / 2 from the top-left pixel of each 2 × 2 block
      job.u = uPlane + static_cast<long>(y / 2) * chromaStride;
      job.v = vPlane + static_cast<long>(y / 2) * chromaStride;
    }
    if (avx2 && Step == 3) {
      ConvertPackedRowAvx2(job);
    } else if (avx2) {
      ConvertPlanarRowAvx2(job);
    } else {
      ConvertRowPlain<Step>(job, 0);
    }
  }
}

ConversionKernel BestKernel() {
  static const ConversionKernel best =
      IsKernelSupported(ConversionKernel::kAvx2) ? ConversionKernel::kAvx2 : ConversionKernel::kPlain;
  return best;
}

}  // namespace

bool IsKernelSupported(ConversionKernel kernel) {
  if (kernel == ConversionKernel::kPlain) return true;
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

void ConvertToI420With(ConversionKernel kernel, SourceLayout layout, const uint8_t* source,
                       uint8_t* destination, int width, int height) {
  const long plane = static_cast<long>(width) * height;
  switch (layout) {
    case SourceLayout::kBgr:
      return ConvertToI420<3>(kernel, source, destination, width, height, {2, 1, 0});
    case SourceLayout::kRgb:
      return ConvertToI420<3>(kernel, source, destination, width, height, {0, 1, 2});
    case SourceLayout::kPlanarRgb:
      return ConvertToI420<1>(kernel, source, destination, width, height, {0, plane, 2 * plane});
    case SourceLayout::kPlanarBgr:
      return ConvertToI420<1>(kernel, source, destination, width, height, {2 * plane, plane, 0});
  }
}

void ConvertBgrToI420(const uint8_t* source, uint8_t* destination, int width, int height) {
  ConvertToI420With(BestKernel(), SourceLayout::kBgr, source, destination, width, height);
}

void ConvertRgbToI420(const uint8_t* source, uint8_t* destination, int width, int height) {
  ConvertToI420With(BestKernel(), SourceLayout::kRgb, source, destination, width, height);
}

void ConvertPlanarRgbToI420(const uint8_t* source, uint8_t* destination, int width, int height) {
  ConvertToI420With(BestKernel(), SourceLayout::kPlanarRgb, source, destination, width, height);
}

void ConvertPlanarBgrToI420(const uint8_t* source, uint8_t* destination, int width, int height) {
  ConvertToI420With(BestKernel(), SourceLayout::kPlanarBgr, source, destination, width, height);
}

}  // namespace vidorra
