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

}  // namespace

bool IsBlendKernelSupported(BlendKernel kernel) {
  if (kernel == BlendKernel::kPlain) return true;
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

void BlendMaskedRow(BlendKernel kernel, uint8_t* frame, const uint8_t* image, const uint8_t* mask, size_t count) {
  if (kernel == BlendKernel::kAvx2 && IsBlendKernelSupported(kernel)) {
    BlendAvx2(frame, image, mask, count);
  } else {
    BlendPlain(frame, image, mask, count);
  }
}

void BlendMaskedRow(uint8_t* frame, const uint8_t* image, const uint8_t* mask, size_t count) {
  static const BlendKernel best = IsBlendKernelSupported(BlendKernel::kAvx2) ? BlendKernel::kAvx2 : BlendKernel::kPlain;
  BlendMaskedRow(best, frame, image, mask, count);
}

}  // namespace vidorra
