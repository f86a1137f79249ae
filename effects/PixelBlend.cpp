#include "effects/PixelBlend.h"

#include <immintrin.h>

namespace vidorra {
namespace {

void BlendPlain(uint8_t* f, const uint8_t* o, const uint8_t* m, size_t count) {
  for (size_t i = 0; i < count; ++i, f += 3, o += 3) {
    const int a = m[i];
    if (a == 0) continue;
    const int keep = 255 - a;
    f[0] = static_cast<uint8_t>((f[0] * keep + o[0] * a) / 255);
    f[1] = static_cast<uint8_t>((f[1] * keep + o[1] * a) / 255);
    f[2] = static_cast<uint8_t>((f[2] * keep + o[2] * a) / 255);
  }
}

// Byte j of 32 pixels' colour bytes (96) takes mask byte j / 3. The three 32-byte outputs are
// pshufb'd, lane by lane, from the mask bytes 0–15 in both lanes, the mask as loaded, and the
// mask bytes 16–31 in both lanes.
struct MaskSpread {
  alignas(32) int8_t shuffle[3][32];
  constexpr MaskSpread() : shuffle{} {
    const int laneBase[3][2] = {{0, 0}, {0, 16}, {16, 16}};  // first mask byte in each source lane
    for (int out = 0; out < 3; ++out)
      for (int j = 0; j < 32; ++j) {
        const int pixel = (32 * out + j) / 3;
        shuffle[out][j] = static_cast<int8_t>(pixel - laneBase[out][j / 16]);
      }
  }
};
constexpr MaskSpread kSpread;

// 32 colour bytes of frame and image under their 32 alpha bytes. With the colours moved to
// signed bytes (c − 128), one multiply-add of the pairs (255 − a, a) and (f − 128, o − 128)
// gives f·(255 − a) + o·a − 128·255, which lies in −32640..32385: no 16-bit saturation. Adding
// 128·255 back (modulo 2^16) gives the sum, divided by 255 as DivideBy255.
__attribute__((target("avx2"))) inline __m256i Blend32(__m256i f, __m256i o, __m256i a) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i fs = _mm256_xor_si256(f, bias);
  const __m256i os = _mm256_xor_si256(o, bias);
  const __m256i keep = _mm256_xor_si256(a, _mm256_set1_epi8(static_cast<char>(0xFF)));  // 255 − a
  const __m256i offset = _mm256_set1_epi16(128 * 255);
  const __m256i divider = _mm256_set1_epi16(static_cast<int16_t>(0x8081));
  const __m256i low = _mm256_add_epi16(
      _mm256_maddubs_epi16(_mm256_unpacklo_epi8(keep, a), _mm256_unpacklo_epi8(fs, os)), offset);
  const __m256i high = _mm256_add_epi16(
      _mm256_maddubs_epi16(_mm256_unpackhi_epi8(keep, a), _mm256_unpackhi_epi8(fs, os)), offset);
  // unpack and pack stay within lanes: order kept
  return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(low, divider), 7),
                             _mm256_srli_epi16(_mm256_mulhi_epu16(high, divider), 7));
}

__attribute__((target("avx2"))) void BlendAvx2(uint8_t* f, const uint8_t* o, const uint8_t* m, size_t count) {
  size_t i = 0;
  const __m256i spread0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread.shuffle[0]));
  const __m256i spread1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread.shuffle[1]));
  const __m256i spread2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread.shuffle[2]));
  for (; i + 32 <= count; i += 32) {
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i));
    const uint32_t zeros = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(mask, _mm256_setzero_si256())));
    if (zeros == 0xFFFFFFFFu) continue;  // 32 transparent pixels: the frame stays
    uint8_t* fp = f + 3 * i;
    const uint8_t* op = o + 3 * i;
    const uint32_t opaque = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(mask, _mm256_set1_epi8(-1))));
    for (int k = 0; k < 3; ++k) {
      const __m256i image = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(op + 32 * k));
      if (opaque == 0xFFFFFFFFu) {  // 32 opaque pixels: the image
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(fp + 32 * k), image);
        continue;
      }
      const __m256i source = k == 0   ? _mm256_permute2x128_si256(mask, mask, 0x00)
                             : k == 1 ? mask
                                      : _mm256_permute2x128_si256(mask, mask, 0x11);
      const __m256i spread = k == 0 ? spread0 : k == 1 ? spread1 : spread2;
      const __m256i alpha = _mm256_shuffle_epi8(source, spread);
      const __m256i frame = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fp + 32 * k));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(fp + 32 * k), Blend32(frame, image, alpha));
    }
  }
  BlendPlain(f + 3 * i, o + 3 * i, m + i, count - i);
}

// 64 pixels at once where the processor has AVX-512 with byte permutes (VBMI): the alpha of
// each of the three 64-byte colour blocks is one vpermb of the 64 mask bytes; the arithmetic
// is Blend32's.
struct MaskPermute {
  alignas(64) uint8_t index[3][64];
  constexpr MaskPermute() : index{} {
    for (int out = 0; out < 3; ++out)
      for (int j = 0; j < 64; ++j) index[out][j] = static_cast<uint8_t>((64 * out + j) / 3);
  }
};
constexpr MaskPermute kPermute;

__attribute__((target("avx512f,avx512bw"))) inline __m512i Blend64(__m512i f, __m512i o, __m512i a) {
  const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
  const __m512i fs = _mm512_xor_si512(f, bias);
  const __m512i os = _mm512_xor_si512(o, bias);
  const __m512i keep = _mm512_xor_si512(a, _mm512_set1_epi8(static_cast<char>(0xFF)));  // 255 − a
  const __m512i offset = _mm512_set1_epi16(128 * 255);
  const __m512i divider = _mm512_set1_epi16(static_cast<int16_t>(0x8081));
  const __m512i low = _mm512_add_epi16(
      _mm512_maddubs_epi16(_mm512_unpacklo_epi8(keep, a), _mm512_unpacklo_epi8(fs, os)), offset);
  const __m512i high = _mm512_add_epi16(
      _mm512_maddubs_epi16(_mm512_unpackhi_epi8(keep, a), _mm512_unpackhi_epi8(fs, os)), offset);
  return _mm512_packus_epi16(_mm512_srli_epi16(_mm512_mulhi_epu16(low, divider), 7),
                             _mm512_srli_epi16(_mm512_mulhi_epu16(high, divider), 7));
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void BlendAvx512(uint8_t* f, const uint8_t* o,
                                                                       const uint8_t* m, size_t count) {
  size_t i = 0;
  const __m512i permute0 = _mm512_load_si512(kPermute.index[0]);
  const __m512i permute1 = _mm512_load_si512(kPermute.index[1]);
  const __m512i permute2 = _mm512_load_si512(kPermute.index[2]);
  for (; i + 64 <= count; i += 64) {
    const __m512i mask = _mm512_loadu_si512(m + i);
    const __mmask64 zeros = _mm512_cmpeq_epi8_mask(mask, _mm512_setzero_si512());
    if (zeros == ~__mmask64{0}) continue;  // 64 transparent pixels: the frame stays
    uint8_t* fp = f + 3 * i;
    const uint8_t* op = o + 3 * i;
    const bool opaque = _mm512_cmpeq_epi8_mask(mask, _mm512_set1_epi8(-1)) == ~__mmask64{0};
    for (int k = 0; k < 3; ++k) {
      const __m512i image = _mm512_loadu_si512(op + 64 * k);
      if (opaque) {  // 64 opaque pixels: the image
        _mm512_storeu_si512(fp + 64 * k, image);
        continue;
      }
      const __m512i alpha =
          _mm512_maskz_permutexvar_epi8(~__mmask64{0}, k == 0 ? permute0 : k == 1 ? permute1 : permute2, mask);
      _mm512_storeu_si512(fp + 64 * k, Blend64(_mm512_loadu_si512(fp + 64 * k), image, alpha));
    }
  }
  BlendAvx2(f + 3 * i, o + 3 * i, m + i, count - i);
}

}  // namespace

bool IsBlendKernelSupported(BlendKernel kernel) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");
  switch (kernel) {
    case BlendKernel::kPlain: return true;
    case BlendKernel::kAvx2: return avx2;
    case BlendKernel::kAvx512: return avx512;
  }
  return false;
}

void BlendMaskedRow(BlendKernel kernel, uint8_t* frame, const uint8_t* image, const uint8_t* mask, size_t count) {
  if (kernel == BlendKernel::kAvx512 && IsBlendKernelSupported(kernel)) {
    BlendAvx512(frame, image, mask, count);
  } else if (kernel == BlendKernel::kAvx2 && IsBlendKernelSupported(kernel)) {
    BlendAvx2(frame, image, mask, count);
  } else {
    BlendPlain(frame, image, mask, count);
  }
}

void BlendMaskedRow(uint8_t* frame, const uint8_t* image, const uint8_t* mask, size_t count) {
  static const BlendKernel best = IsBlendKernelSupported(BlendKernel::kAvx512) ? BlendKernel::kAvx512
                                  : IsBlendKernelSupported(BlendKernel::kAvx2)  ? BlendKernel::kAvx2
                                                                                : BlendKernel::kPlain;
  BlendMaskedRow(best, frame, image, mask, count);
}

}  // namespace vidorra
