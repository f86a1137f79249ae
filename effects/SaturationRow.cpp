#include "effects/SaturationRow.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "effects/Picture.h"

namespace vidorra {
namespace {

// How the integer kernels reproduce RgbToHsl followed by HslToRgb:
// - the divisions of RgbToHsl: the scalar kernel multiplies by a reciprocal, since for
//   n < 2^16 and 1 ≤ k ≤ 510, floor(n / k) = (n · ceil(2^32 / k)) >> 32 (the rounding of the
//   reciprocal adds less than n / 2^32 < 2^-16 to n / k, whose fraction is at most 1 − 1/k);
//   the vector kernel divides in single precision, exact here for the same reason (quotients
//   below 256, so the rounding error stays under 2^-16);
// - of the three channels HslToRgb gives, one is m1 and one m2, which depend on S and L only
//   and come from a table made with the plain form; the third, the ramp between them, is
//   m1 + (m2 − m1) · f / 60 with 17 · f a whole number F, so 255 times it is N / 510² for a
//   whole N. Where N / 510² is no whole number it lies at least 1/510² from one, far beyond
//   the error of the double arithmetic, and both truncate alike; where it is whole the doubles
//   may land just below it, so such a pixel (rare) takes the plain form.
class CSaturationTables {
 public:
  enum Kind : uint8_t { kM1, kM2, kRamp };
  static constexpr uint32_t kPlainHue = 1u << 6;  // bit of a hue entry: more than one ramp

  static const CSaturationTables& Get() {
    static const CSaturationTables tables;
    return tables;
  }

  // Hue entry: the kinds of red, green and blue in bits 0–1, 2–3 and 4–5, kPlainHue, and F
  // of the ramp channel from bit 8 (0 when no channel ramps).
  static Kind KindOf(uint32_t entry, int channel) { return static_cast<Kind>((entry >> (2 * channel)) & 3); }
  static uint32_t RampOf(uint32_t entry) { return entry >> 8; }

  uint64_t m_reciprocal[511];      // ceil(2^32 / k)
  uint16_t m_ends[256 * 256];  // [S][L]: m1 | m2 << 8 as HslToRgb gives them
  int32_t m_hues[256];

 private:
  CSaturationTables() {
    m_reciprocal[0] = 0;
    for (uint64_t k = 1; k <= 510; ++k) m_reciprocal[k] = ((uint64_t{1} << 32) + k - 1) / k;
    for (int s = 0; s < 256; ++s) {
      for (int l = 0; l < 256; ++l) {
        // At hue 42 (59.3°) red is m2 and blue m1; with no saturation both are the grey.
        uint8_t r, g, b;
        HslToRgb(42, static_cast<uint8_t>(s), static_cast<uint8_t>(l), r, g, b);
        m_ends[s * 256 + l] = static_cast<uint16_t>(b | (r << 8));
      }
    }
    constexpr int kTurn = 360 * 17;
    for (int hue = 0; hue < 256; ++hue) {
      const int offsets[3] = {120, 0, -120};  // red, green, blue
      uint32_t entry = 0;
      int ramps = 0;
      for (int c = 0; c < 3; ++c) {
        int f = 24 * hue + 17 * offsets[c];  // 17 · the channel's hue in degrees
        if (f > kTurn) {
          f -= kTurn;
        } else if (f < 0) {
          f += kTurn;
        }
        int ramp = 0;
        if (f < 60 * 17) {
          ramp = f;
        } else if (f < 180 * 17) {
          entry |= static_cast<uint32_t>(kM2) << (2 * c);
        } else if (f < 240 * 17) {
          ramp = 240 * 17 - f;
        }
        if (ramp == 0) continue;  // m1 + 0 is m1 in doubles as well
        entry = (entry & 0xFF) | static_cast<uint32_t>(kRamp) << (2 * c) | static_cast<uint32_t>(ramp) << 8;
        ++ramps;
      }
      if (ramps > 1) entry |= kPlainHue;  // cannot happen: the three hues lie 120° apart
      m_hues[hue] = static_cast<int32_t>(entry);
    }
  }
};

// The plain forms on one pixel, for the rare pixels the integer kernels hand back.
void AdjustPixelPlain(uint8_t* p, int amount) {
  uint8_t h, s, l;
  RgbToHsl(p[2], p[1], p[0], h, s, l);
  HslToRgb(h, static_cast<uint8_t>(std::clamp(s + amount, 0, 255)), l, p[2], p[1], p[0]);
}

// amount is clamped to ±255 (the same saturations).
void AdjustScalar(uint8_t* p, size_t count, int amount) {
  const CSaturationTables& t = CSaturationTables::Get();
  for (size_t i = 0; i < count; ++i, p += 3) {
    const int b = p[0], g = p[1], r = p[2];
    const int maxC = std::max(r, std::max(g, b));
    const int minC = std::min(r, std::min(g, b));
    // Greys carry no hue: the conversion would name them blue (hue 170) and a raised
    // saturation would tint them, so they stay as they are.
    if (maxC == minC) continue;
    const int sum = maxC + minC;
    const int d = maxC - minC;
    const int l = (sum + 1) >> 1;  // (sum · 255 + 255) / 510
    const int den = l <= 127 ? sum : 510 - sum;
    const int s0 = static_cast<int>((static_cast<uint64_t>(d * 255 + den / 2) * t.m_reciprocal[den]) >> 32);
    const int s = std::clamp(s0 + amount, 0, 255);
    const uint16_t ends = t.m_ends[s * 256 + l];
    if (s == 0) {  // no saturation left: the grey of the lightness
      p[0] = p[1] = p[2] = static_cast<uint8_t>(ends);
      continue;
    }
    const uint64_t reciprocal = t.m_reciprocal[d];
    const int half = d / 2;
    const int rd = static_cast<int>((static_cast<uint64_t>((maxC - r) * 42 + half) * reciprocal) >> 32);
    const int gd = static_cast<int>((static_cast<uint64_t>((maxC - g) * 42 + half) * reciprocal) >> 32);
    const int bd = static_cast<int>((static_cast<uint64_t>((maxC - b) * 42 + half) * reciprocal) >> 32);
    const int h = (r == maxC ? bd - gd : g == maxC ? 85 + rd - bd : 170 + gd - rd) & 0xFF;
    const uint32_t entry = static_cast<uint32_t>(t.m_hues[h]);
    uint8_t values[3] = {static_cast<uint8_t>(ends), static_cast<uint8_t>(ends >> 8), 0};  // by kind
    const uint32_t ramp = CSaturationTables::RampOf(entry);
    if (ramp != 0 || (entry & CSaturationTables::kPlainHue) != 0) {
      const uint32_t a = l <= 127 ? l * (255 - s) : 255 * l - 255 * s + l * s;  // 255² · m1
      const uint32_t slope = l <= 127 ? 2 * l * s : 2 * s * (255 - l);        // 255² · (m2 − m1)
      const uint32_t n = a * 1020 + slope * ramp;
      const uint32_t q = n / 260100u;
      if ((entry & CSaturationTables::kPlainHue) != 0 || q * 260100u == n) {
        HslToRgb(static_cast<uint8_t>(h), static_cast<uint8_t>(s), static_cast<uint8_t>(l), p[2], p[1], p[0]);
        continue;
      }
      values[CSaturationTables::kRamp] = static_cast<uint8_t>(q);
    }
    p[2] = values[CSaturationTables::KindOf(entry, 0)];
    p[1] = values[CSaturationTables::KindOf(entry, 1)];
    p[0] = values[CSaturationTables::KindOf(entry, 2)];
  }
}

// pshufb masks that put the three channels of 8 pixels, held as X = B0..B7 R0..R7 and
// Y = G0..G7, back into 24 interleaved bytes (first 16, then 8).
struct InterleaveMasks {
  alignas(16) int8_t fromX[2][16];
  alignas(16) int8_t fromY[2][16];
  constexpr InterleaveMasks() : fromX{}, fromY{} {
    for (int part = 0; part < 2; ++part)
      for (int j = 0; j < 16; ++j) {
        const int byte = 16 * part + j;
        const int pixel = byte / 3, channel = byte % 3;
        const bool inside = byte < 24;
        fromX[part][j] = static_cast<int8_t>(inside && channel == 0 ? pixel : inside && channel == 2 ? 8 + pixel : -1);
        fromY[part][j] = static_cast<int8_t>(inside && channel == 1 ? pixel : -1);
      }
  }
};
constexpr InterleaveMasks kInterleave;

__attribute__((target("avx2"))) inline __m256i Select(__m256i no, __m256i yes, __m256i mask) {
  return _mm256_blendv_epi8(no, yes, mask);
}

// (sum · 42 + half) / divisor for whole numbers, in single precision (exact, see above).
__attribute__((target("avx2"))) inline __m256i HueStep(__m256i fromMax, __m256i half, __m256 divisor) {
  const __m256 numerator = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_mullo_epi32(fromMax, _mm256_set1_epi32(42)), half));
  return _mm256_cvttps_epi32(_mm256_div_ps(numerator, divisor));
}

// table[index] for eight indices, by eight loads: quicker than the gather instruction on the
// processors measured.
template <typename Entry>
__attribute__((target("avx2"))) inline __m256i Lookup8(const Entry* table, __m256i index) {
  alignas(32) int32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
  return _mm256_setr_epi32(table[at[0]], table[at[1]], table[at[2]], table[at[3]], table[at[4]], table[at[5]],
                           table[at[6]], table[at[7]]);
}

// A channel's hue step: 0 for the largest, 42 for the smallest, else the middle one's.
__attribute__((target("avx2"))) inline __m256i ChannelStep(__m256i x, __m256i maxC, __m256i minC, __m256i middleStep) {
  return Select(Select(middleStep, _mm256_set1_epi32(42), _mm256_cmpeq_epi32(x, minC)), _mm256_setzero_si256(),
                _mm256_cmpeq_epi32(x, maxC));
}

// Eight pixels' channels (32-bit lanes, 0..255) back into 24 interleaved bytes at p.
__attribute__((target("avx2"))) inline void StorePixels8(uint8_t* p, __m256i b, __m256i g, __m256i r) {
  const __m256i blueGreen16 = _mm256_permute4x64_epi64(_mm256_packus_epi32(b, g), 0xD8);
  const __m256i red16 = _mm256_permute4x64_epi64(_mm256_packus_epi32(r, _mm256_setzero_si256()), 0xD8);
  const __m256i bytes = _mm256_packus_epi16(blueGreen16, red16);  // B0..B7 R0..R7 | G0..G7 0…
  const __m128i x = _mm256_castsi256_si128(bytes);
  const __m128i y = _mm256_extracti128_si256(bytes, 1);
  const auto mask = [](const int8_t* bytes16) { return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes16)); };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_shuffle_epi8(x, mask(kInterleave.fromX[0])),
                                                               _mm_shuffle_epi8(y, mask(kInterleave.fromY[0]))));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_or_si128(_mm_shuffle_epi8(x, mask(kInterleave.fromX[1])),
                                                                    _mm_shuffle_epi8(y, mask(kInterleave.fromY[1]))));
}

// One output channel by its kind (m1, m2 or the ramp); greys keep the original.
__attribute__((target("avx2"))) inline __m256i Channel(__m256i kind, __m256i m1, __m256i m2, __m256i ramp,
                                                       __m256i original, __m256i grey) {
  const __m256i value = Select(Select(m1, m2, _mm256_cmpeq_epi32(kind, _mm256_set1_epi32(CSaturationTables::kM2))),
                               ramp, _mm256_cmpeq_epi32(kind, _mm256_set1_epi32(CSaturationTables::kRamp)));
  return Select(value, original, grey);
}

// Eight pixels at a time in 32-bit lanes; the rest and the pixels whose ramp is a whole
// number go the scalar or the plain way.
__attribute__((target("avx2"))) void AdjustAvx2(uint8_t* p, size_t count, int amount) {
  const CSaturationTables& t = CSaturationTables::Get();
  const __m128i kBlueGreenLow = _mm_setr_epi8(0, 3, 6, 9, 12, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1);
  const __m128i kBlueGreenHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, 7, 10, 13, -1, -1, -1, -1, -1, 8, 11, 14);
  const __m128i kRedLow = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i kRedHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i three = _mm256_set1_epi32(3);
  const __m256i byteMax = _mm256_set1_epi32(255);
  const __m256i shift = _mm256_set1_epi32(amount);
  // floor(n / 260100) = (n · kMagic) >> 45 for n < 2^27: kMagic · 260100 − 2^45 < 2^18.
  const __m256i magic = _mm256_set1_epi64x(static_cast<long long>(((uint64_t{1} << 45) + 260099) / 260100));
  const int* hues = t.m_hues;
  size_t i = 0;
  for (; i + 8 <= count; i += 8, p += 24) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i blueGreen = _mm_or_si128(_mm_shuffle_epi8(low, kBlueGreenLow), _mm_shuffle_epi8(high, kBlueGreenHigh));
    const __m128i reds = _mm_or_si128(_mm_shuffle_epi8(low, kRedLow), _mm_shuffle_epi8(high, kRedHigh));
    const __m256i b = _mm256_cvtepu8_epi32(blueGreen);
    const __m256i g = _mm256_cvtepu8_epi32(_mm_srli_si128(blueGreen, 8));
    const __m256i r = _mm256_cvtepu8_epi32(reds);
    const __m256i maxC = _mm256_max_epi32(r, _mm256_max_epi32(g, b));
    const __m256i minC = _mm256_min_epi32(r, _mm256_min_epi32(g, b));
    const __m256i grey = _mm256_cmpeq_epi32(maxC, minC);
    if (_mm256_movemask_epi8(grey) == -1) continue;  // eight greys stay
    const __m256i sum = _mm256_add_epi32(maxC, minC);
    const __m256i d = _mm256_sub_epi32(maxC, minC);
    const __m256i l = _mm256_srli_epi32(_mm256_add_epi32(sum, one), 1);
    const __m256i dark = _mm256_cmpgt_epi32(_mm256_set1_epi32(128), l);  // l ≤ 127
    const __m256i den = _mm256_max_epi32(Select(_mm256_sub_epi32(_mm256_set1_epi32(510), sum), sum, dark), one);
    const __m256i sNumerator = _mm256_add_epi32(_mm256_mullo_epi32(d, byteMax), _mm256_srli_epi32(den, 1));
    const __m256i s0 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sNumerator), _mm256_cvtepi32_ps(den)));
    const __m256i s = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(s0, shift), zero), byteMax);
    const __m256i noSaturation = _mm256_cmpeq_epi32(s, zero);
    if (_mm256_movemask_epi8(_mm256_or_si256(grey, noSaturation)) == -1) {
      // Greys and colours left without saturation: the grey of the lightness, which HslToRgb
      // gives as the lightness itself (l / 255 · 255 truncates to l for every byte l).
      StorePixels8(p, Select(l, b, grey), Select(l, g, grey), Select(l, r, grey));
      continue;
    }
    // The hue (greys give garbage here, clamped to a byte, and keep their colour below).
    const __m256 dFloat = _mm256_cvtepi32_ps(_mm256_max_epi32(d, one));
    const __m256i half = _mm256_srli_epi32(d, 1);
    // A channel's step (maxC − x) · 42 / d rounded is 0 for the largest channel and 42 for the
    // smallest; only the middle one needs the division.
    const __m256i middle = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(r, g), b), sum);
    const __m256i middleStep = HueStep(_mm256_sub_epi32(maxC, middle), half, dFloat);
    const __m256i rd = ChannelStep(r, maxC, minC, middleStep);
    const __m256i gd = ChannelStep(g, maxC, minC, middleStep);
    const __m256i bd = ChannelStep(b, maxC, minC, middleStep);
    const __m256i hRed = _mm256_sub_epi32(bd, gd);
    const __m256i hGreen = _mm256_add_epi32(_mm256_set1_epi32(85), _mm256_sub_epi32(rd, bd));
    const __m256i hBlue = _mm256_add_epi32(_mm256_set1_epi32(170), _mm256_sub_epi32(gd, rd));
    const __m256i h = _mm256_and_si256(
        Select(Select(hBlue, hGreen, _mm256_cmpeq_epi32(g, maxC)), hRed, _mm256_cmpeq_epi32(r, maxC)), byteMax);
    const __m256i entry = Lookup8(hues, h);
    const __m256i endPair =
        Lookup8(t.m_ends, _mm256_add_epi32(_mm256_slli_epi32(s, 8), l));
    const __m256i m1 = _mm256_and_si256(endPair, byteMax);
    const __m256i m2 = _mm256_srli_epi32(endPair, 8);
    // The ramp: n = 1020 · 255² m1 + F · 255² (m2 − m1), and 255 · ramp = n / 510².
    const __m256i ls = _mm256_mullo_epi32(l, s);
    const __m256i l255 = _mm256_sub_epi32(_mm256_slli_epi32(l, 8), l);
    const __m256i s255 = _mm256_sub_epi32(_mm256_slli_epi32(s, 8), s);
    const __m256i a = Select(_mm256_add_epi32(_mm256_sub_epi32(l255, s255), ls), _mm256_sub_epi32(l255, ls), dark);
    const __m256i slope = _mm256_slli_epi32(Select(_mm256_sub_epi32(s255, ls), ls, dark), 1);
    const __m256i f = _mm256_srli_epi32(entry, 8);
    const __m256i n = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(a, 10), _mm256_slli_epi32(a, 2)),
                                       _mm256_mullo_epi32(slope, f));
    const __m256i qEven = _mm256_srli_epi64(_mm256_mul_epu32(n, magic), 45);
    const __m256i qOdd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), magic), 45);
    const __m256i q = _mm256_blend_epi32(qEven, _mm256_slli_epi64(qOdd, 32), 0xAA);
    const __m256i whole = _mm256_andnot_si256(_mm256_cmpeq_epi32(f, zero),
                                              _mm256_cmpeq_epi32(_mm256_mullo_epi32(q, _mm256_set1_epi32(260100)), n));
    const __m256i plainHue =
        _mm256_cmpeq_epi32(_mm256_and_si256(entry, _mm256_set1_epi32(CSaturationTables::kPlainHue)),
                           _mm256_set1_epi32(CSaturationTables::kPlainHue));
    const __m256i handBack =
        _mm256_andnot_si256(_mm256_or_si256(grey, noSaturation), _mm256_or_si256(whole, plainHue));
    const __m256i ramp = Select(q, m1, noSaturation);  // no saturation: m1 = m2 = the grey
    const __m256i outR = Channel(_mm256_and_si256(entry, three), m1, m2, ramp, r, grey);
    const __m256i outG = Channel(_mm256_and_si256(_mm256_srli_epi32(entry, 2), three), m1, m2, ramp, g, grey);
    const __m256i outB = Channel(_mm256_and_si256(_mm256_srli_epi32(entry, 4), three), m1, m2, ramp, b, grey);
    const int handBackBits = _mm256_movemask_ps(_mm256_castsi256_ps(handBack));
    uint8_t original[24];
    if (handBackBits != 0) std::memcpy(original, p, sizeof original);
    StorePixels8(p, outB, outG, outR);
    for (int k = 0; k < 8; ++k) {
      if ((handBackBits >> k & 1) == 0) continue;
      std::memcpy(p + 3 * k, original + 3 * k, 3);
      AdjustPixelPlain(p + 3 * k, amount);
    }
  }
  AdjustScalar(p, count - i, amount);
}

}  // namespace

bool IsSaturationKernelSupported(SaturationKernel kernel) {
  if (kernel == SaturationKernel::kScalar) return true;
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

void AdjustSaturationRow(SaturationKernel kernel, uint8_t* pixels, size_t count, int amount) {
  amount = std::clamp(amount, -255, 255);  // the same saturations; no overflow below
  if (kernel == SaturationKernel::kAvx2 && IsSaturationKernelSupported(kernel)) {
    AdjustAvx2(pixels, count, amount);
  } else {
    AdjustScalar(pixels, count, amount);
  }
}

void AdjustSaturationRow(uint8_t* pixels, size_t count, int amount) {
  static const SaturationKernel best =
      IsSaturationKernelSupported(SaturationKernel::kAvx2) ? SaturationKernel::kAvx2 : SaturationKernel::kScalar;
  AdjustSaturationRow(best, pixels, count, amount);
}

}  // namespace vidorra
