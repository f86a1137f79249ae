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

// Packed rows, 32 pixels a block. Eight 16-byte loads take the block's quads of four pixels
// (12 bytes each) into four registers, register k holding quad k in its lower half and quad
// k + 4 in its upper half, so that the packs below (which work within 128-bit halves) give the
// pixels in order. The last quad is loaded 4 bytes early, so that nothing past the block is
// read. pshufb turns each quad into (B, R) and (G, G) pairs of 16-bit values for pmaddwd.
struct PackedShuffles {
  __m256i blueRed, greenGreen;          // registers 0–2
  __m256i blueRedLast, greenGreenLast;  // register 3: its upper quad starts 4 bytes in
};

// blue, green, red: the channels' byte offsets within a pixel.
__attribute__((target("avx2"))) PackedShuffles MakePackedShuffles(int blue, int green, int red) {
  alignas(32) int8_t br[2][32];
  alignas(32) int8_t gg[2][32];
  for (int last = 0; last < 2; ++last) {
    for (int i = 0; i < 32; ++i) br[last][i] = gg[last][i] = -128;  // zero high bytes
    for (int half = 0; half < 2; ++half) {
      const int skip = last && half ? 4 : 0;
      for (int p = 0; p < 4; ++p) {
        int8_t* const pairs = br[last] + 16 * half + 4 * p;
        int8_t* const greens = gg[last] + 16 * half + 4 * p;
        pairs[0] = static_cast<int8_t>(skip + 3 * p + blue);
        pairs[2] = static_cast<int8_t>(skip + 3 * p + red);
        greens[0] = greens[2] = static_cast<int8_t>(skip + 3 * p + green);
      }
    }
  }
  return {_mm256_load_si256(reinterpret_cast<const __m256i*>(br[0])),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(gg[0])),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(br[1])),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(gg[1]))};
}

// 8 sums shifted down (the values before the offset) from one register of (B, R) and one of
// (G, G) pairs.
__attribute__((target("avx2"))) inline __m256i PairSums(__m256i blueRed, __m256i greenGreen, const Coefficients& k) {
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueRed, PairCoefficients(k.blue, k.red)),
                                            _mm256_madd_epi16(greenGreen, PairCoefficients(k.green1, k.green2))),
                           16);
}

// The 32-bit lanes of the even pixels of two registers: a0, a2, b0, b2 in each 128-bit half.
__attribute__((target("avx2"))) inline __m256i EvenLanes(__m256i a, __m256i b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// Quads k (lower half) and k + 4 (upper half) of the block at pixels; the upper quad is read
// from upper, which is 12 · (k + 4) or, for the last quad, 4 bytes before it.
__attribute__((target("avx2"))) inline __m256i LoadQuads(const uint8_t* pixels, int k, int upper) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 12 * k))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + upper)), 1);
}

// 32 packed pixels from pixels: their luma, and with Chroma their 16 chroma samples each in u
// and v. Reads exactly the block's 96 bytes.
template <bool Chroma>
__attribute__((target("avx2"), always_inline)) inline void ConvertPackedBlock(const uint8_t* pixels,
                                                                              const PackedShuffles& shuffles,
                                                                              uint8_t* luma, uint8_t* u, uint8_t* v) {
  const __m256i quads0 = LoadQuads(pixels, 0, 48), quads1 = LoadQuads(pixels, 1, 60);
  const __m256i quads2 = LoadQuads(pixels, 2, 72), quads3 = LoadQuads(pixels, 3, 80);
  const __m256i blueRed0 = _mm256_shuffle_epi8(quads0, shuffles.blueRed);
  const __m256i blueRed1 = _mm256_shuffle_epi8(quads1, shuffles.blueRed);
  const __m256i blueRed2 = _mm256_shuffle_epi8(quads2, shuffles.blueRed);
  const __m256i blueRed3 = _mm256_shuffle_epi8(quads3, shuffles.blueRedLast);
  const __m256i greenGreen0 = _mm256_shuffle_epi8(quads0, shuffles.greenGreen);
  const __m256i greenGreen1 = _mm256_shuffle_epi8(quads1, shuffles.greenGreen);
  const __m256i greenGreen2 = _mm256_shuffle_epi8(quads2, shuffles.greenGreen);
  const __m256i greenGreen3 = _mm256_shuffle_epi8(quads3, shuffles.greenGreenLast);
  // Quads 0, 1 | 4, 5 and 2, 3 | 6, 7 as 16-bit lanes, then all eight in order as bytes.
  const __m256i y = _mm256_packus_epi16(
      _mm256_packs_epi32(PairSums(blueRed0, greenGreen0, kLuma), PairSums(blueRed1, greenGreen1, kLuma)),
      _mm256_packs_epi32(PairSums(blueRed2, greenGreen2, kLuma), PairSums(blueRed3, greenGreen3, kLuma)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma), _mm256_add_epi8(y, _mm256_set1_epi8(16)));
  if constexpr (Chroma) {
    // Chroma samples 0–3 | 8–11 (pixels 0, 2, 4, 6 | 16, 18, 20, 22) and 4–7 | 12–15.
    const __m256i blueRedEven0 = EvenLanes(blueRed0, blueRed1), blueRedEven1 = EvenLanes(blueRed2, blueRed3);
    const __m256i greenEven0 = EvenLanes(greenGreen0, greenGreen1), greenEven1 = EvenLanes(greenGreen2, greenGreen3);
    const __m256i blueDiff = _mm256_packs_epi32(PairSums(blueRedEven0, greenEven0, kBlueDiff),
                                                PairSums(blueRedEven1, greenEven1, kBlueDiff));
    const __m256i redDiff = _mm256_packs_epi32(PairSums(blueRedEven0, greenEven0, kRedDiff),
                                               PairSums(blueRedEven1, greenEven1, kRedDiff));
    // Bytes U 0–7, V 0–7 | U 8–15, V 8–15; the permute puts U in the lower half, V in the
    // upper, and flipping the top bit adds the offset 128 to the signed values.
    const __m256i uv = _mm256_permute4x64_epi64(_mm256_packs_epi16(blueDiff, redDiff), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i offset = _mm256_xor_si256(uv, _mm256_set1_epi8(-128));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm256_castsi256_si128(offset));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm256_extracti128_si256(offset, 1));
  }
}

// A row of at least 32 pixels: whole blocks, then one block ending at the row's end that
// overlaps the one before it (its pixels give the same bytes twice).
template <bool Chroma>
__attribute__((target("avx2"))) void ConvertPackedRowAvx2(const RowJob& row, const uint8_t* start,
                                                          const PackedShuffles& shuffles) {
  constexpr int block = 32;
  int x = 0;
  for (; x + block <= row.width; x += block) {
    ConvertPackedBlock<Chroma>(start + 3 * x, shuffles, row.luma + x, Chroma ? row.u + x / 2 : nullptr,
                               Chroma ? row.v + x / 2 : nullptr);
  }
  if (x < row.width) {
    x = row.width - block;  // even, as the width
    ConvertPackedBlock<Chroma>(start + 3 * x, shuffles, row.luma + x, Chroma ? row.u + x / 2 : nullptr,
                               Chroma ? row.v + x / 2 : nullptr);
  }
}

// One conversion's rows: the source rows converted (whole groups of four) and where each
// one's output goes.
struct RowPlan {
  const uint8_t* source;
  long sourceRowStep;  // bytes between source rows
  ChannelOffsets channels;
  uint8_t* luma;
  uint8_t* u;
  uint8_t* v;
  int lumaRowStep;  // the picture's width
  int width;        // pixels converted a row (even)
  int rows;

  // Source row y and its output rows. Chroma row y / 2 comes from the even rows, from the
  // top-left pixel of each 2 × 2 block.
  RowJob Row(int y) const {
    const uint8_t* const row = source + y * sourceRowStep;
    RowJob job{row + channels.red, row + channels.green, row + channels.blue,
               luma + static_cast<long>(y) * lumaRowStep, nullptr, nullptr, width};
    if ((y & 1) == 0) {
      job.u = u + static_cast<long>(y / 2) * (width / 2);
      job.v = v + static_cast<long>(y / 2) * (width / 2);
    }
    return job;
  }
};

// A packed pixel starts at the lowest of its channels' bytes.
long PixelStart(const ChannelOffsets& c) { return std::min({c.red, c.green, c.blue}); }

__attribute__((target("avx2"))) void ConvertPackedAvx2(const RowPlan& plan) {
  const long start = PixelStart(plan.channels);
  const PackedShuffles shuffles = MakePackedShuffles(static_cast<int>(plan.channels.blue - start),
                                                     static_cast<int>(plan.channels.green - start),
                                                     static_cast<int>(plan.channels.red - start));
  for (int y = 0; y < plan.rows; ++y) {
    const RowJob row = plan.Row(y);
    const uint8_t* const pixels = plan.source + y * plan.sourceRowStep + start;
    if (row.u != nullptr) {
      ConvertPackedRowAvx2<true>(row, pixels, shuffles);
    } else {
      ConvertPackedRowAvx2<false>(row, pixels, shuffles);
    }
  }
}

// Step: bytes between neighbouring pixels of a row (3 packed, 1 planar).
template <int Step>
void ConvertToI420(ConversionKernel kernel, const uint8_t* source, uint8_t* destination, int width,
                   int height, const ChannelOffsets& channels) {
  if (!source || !destination || width < 2 || height < 4) return;
  const long lumaSize = static_cast<long>(width) * height;
  // Only whole column pairs and whole groups of four rows are converted; the chroma planes'
  // rows are width / 2 bytes.
  const RowPlan plan{source,
                     static_cast<long>(width) * Step,
                     channels,
                     destination,
                     destination + lumaSize,
                     destination + lumaSize + lumaSize / 4,
                     width,
                     width / 2 * 2,
                     height / 4 * 4};
  const bool avx2 = kernel == ConversionKernel::kAvx2 && IsKernelSupported(kernel);
  // Packed rows narrower than a block go through the plain kernel.
  if (avx2 && Step == 3 && plan.width >= 32) return ConvertPackedAvx2(plan);
  for (int y = 0; y < plan.rows; ++y) {
    if (avx2 && Step == 1) {
      ConvertPlanarRowAvx2(plan.Row(y));
    } else {
      ConvertRowPlain<Step>(plan.Row(y), 0);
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
