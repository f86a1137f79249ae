#include "effects/Picture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "effects/CircleWarpMap.h"
#include "effects/EffectRandom.h"
#include "effects/SaturationRow.h"

namespace vidorra {
namespace {

// An AVX2 and a plain copy of a loop, chosen when the program is loaded. ThreadSanitizer
// instruments the loader's chooser, which then runs before the sanitizer is set up and
// crashes, so its builds keep the plain copy only.
#if defined(__SANITIZE_THREAD__)
#define VIDORRA_AVX2_CLONES
#else
#define VIDORRA_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// row[k] + add[k] clamped to 0..255 for count bytes (the channel shifts and the noise).
VIDORRA_AVX2_CLONES void AddClampedRow(uint8_t* __restrict row, const int16_t* __restrict add, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const int value = row[k] + add[k];
    row[k] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  }
}

// Truncates toward zero, then clamps to 0..255 (the same as clamping first).
uint8_t TruncClamp255(double value) {
  if (!(value >= 1.0)) return 0;  // also NaN
  if (value >= 255.0) return 255;
  return static_cast<uint8_t>(static_cast<int>(value));
}

size_t RowStrideFor(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }

double HueToRgb(double m1, double m2, double hue) {
  if (hue > 360.0) {
    hue -= 360.0;
  } else if (hue < 0.0) {
    hue += 360.0;
  }
  if (hue < 60.0) return m1 + (m2 - m1) * hue / 60.0;
  if (hue < 180.0) return m2;
  if (hue < 240.0) return m1 + (m2 - m1) * (240.0 - hue) / 60.0;
  return m1;
}

}  // namespace

bool CPicture::Create(int width, int height, bool withAlpha) {
  // The colour row stride must stay an int (RowStride()).
  if (width < 1 || height < 1 || width > (INT_MAX - 3) / 3) return false;
  try {
    const size_t stride = RowStrideFor(width);
    std::vector<uint8_t> pixels(stride * static_cast<size_t>(height), 0);
    std::vector<uint8_t> alpha;
    if (withAlpha) alpha.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    m_pixels = std::move(pixels);
    m_alpha = std::move(alpha);
  } catch (const std::exception&) {
    return false;  // out of memory: the picture stays as it was
  }
  m_nWidth = width;
  m_nHeight = height;
  m_nRowStride = static_cast<int>(RowStrideFor(width));
  return true;
}

bool CPicture::CreateFromImage(const uint8_t* pixels, int width, int height, int rowStep, bool flip) {
  if (pixels == nullptr || width < 1 || height < 1 || width > (INT_MAX - 3) / 3 ||
      rowStep < width * 3) {
    return false;
  }
  CPicture picture;
  if (!picture.Create(width, height)) return false;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int i = 0; i < height; ++i) {
    const int y = flip ? height - 1 - i : i;
    std::memcpy(picture.ColourRow(y), pixels + static_cast<size_t>(i) * static_cast<size_t>(rowStep), rowBytes);
  }
  *this = std::move(picture);
  return true;
}

void CPicture::SetHasAlpha(bool hasAlpha) {
  if (!hasAlpha) {
    std::vector<uint8_t>().swap(m_alpha);
    return;
  }
  if (HasAlpha() || !IsValid()) return;
  try {
    m_alpha.assign(static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight), 0);
  } catch (const std::exception&) {
    m_alpha.clear();
  }
}

PicturePixel CPicture::GetPixel(int x, int y) const {
  if (!IsValid()) return {};
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) {
    x = 0;
    y = 0;
  }
  const uint8_t* p = ColourRow(y) + static_cast<size_t>(x) * 3;
  PicturePixel pixel{p[0], p[1], p[2], 0};
  if (HasAlpha()) pixel.alpha = AlphaRow(y)[x];
  return pixel;
}

void CPicture::SetPixel(int x, int y, uint8_t blue, uint8_t green, uint8_t red) {
  if (!IsValid() || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return;
  uint8_t* p = ColourRow(y) + static_cast<size_t>(x) * 3;
  p[0] = blue;
  p[1] = green;
  p[2] = red;
}

bool CPicture::AdjustLight(int brightness, int contrast) {
  if (!IsValid()) return false;
  // Single-precision slope and offset, with the 0.5 added in double, as the filters expect.
  const float k = static_cast<float>(static_cast<int64_t>(contrast) + 100) * 0.01f;
  const float shift = static_cast<float>(static_cast<int64_t>(brightness) + 128);
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    const float scaled = static_cast<float>(v - 128) * k + shift;
    table[v] = TruncClamp255(static_cast<double>(scaled) + 0.5);
  }
  const size_t rowBytes = static_cast<size_t>(m_nWidth) * 3;
  for (int y = 0; y < m_nHeight; ++y) {
    uint8_t* row = ColourRow(y);
    for (size_t i = 0; i < rowBytes; ++i) row[i] = table[row[i]];
  }
  return true;
}

void RgbToHsl(uint8_t red, uint8_t green, uint8_t blue, uint8_t& hue, uint8_t& saturation, uint8_t& lightness) {
  const int r = red, g = green, b = blue;
  const int maxC = std::max(r, std::max(g, b));
  const int minC = std::min(r, std::min(g, b));
  const int l = ((maxC + minC) * 255 + 255) / 510;
  lightness = static_cast<uint8_t>(l);
  if (maxC == minC) {
    saturation = 0;
    hue = 170;
    return;
  }
  const int sum = maxC + minC;
  const int d = maxC - minC;
  const int s = l <= 127 ? (d * 255 + sum / 2) / sum : (d * 255 + (510 - sum) / 2) / (510 - sum);
  saturation = static_cast<uint8_t>(s);
  const int rd = ((maxC - r) * 42 + d / 2) / d;
  const int gd = ((maxC - g) * 42 + d / 2) / d;
  const int bd = ((maxC - b) * 42 + d / 2) / d;
  int h;
  if (r == maxC) {
    h = bd - gd;
  } else if (g == maxC) {
    h = 85 + rd - bd;
  } else {
    h = 170 + gd - rd;
  }
  hue = static_cast<uint8_t>(h & 0xFF);  // one byte: modulo 256
}

void HslToRgb(uint8_t hue, uint8_t saturation, uint8_t lightness, uint8_t& red, uint8_t& green, uint8_t& blue) {
  const double h = static_cast<double>(hue * 360) / 255.0;
  const double s = saturation / 255.0;
  const double l = lightness / 255.0;
  if (s == 0.0) {
    red = green = blue = TruncClamp255(l * 255.0);
    return;
  }
  const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
  const double m1 = 2.0 * l - m2;
  red = TruncClamp255(HueToRgb(m1, m2, h + 120.0) * 255.0);
  green = TruncClamp255(HueToRgb(m1, m2, h) * 255.0);
  blue = TruncClamp255(HueToRgb(m1, m2, h - 120.0) * 255.0);
}

bool CPicture::AdjustSaturation(int amount) {
  if (!IsValid()) return false;
  // RgbToHsl, the saturation moved, HslToRgb: in integers, with the same bytes (SaturationRow).
  for (int y = 0; y < m_nHeight; ++y) AdjustSaturationRow(ColourRow(y), static_cast<size_t>(m_nWidth), amount);
  return true;
}

bool CPicture::ShiftChannels(int red, int green, int blue) {
  if (!IsValid()) return false;
  // The shift of each byte of a row (blue, green, red repeating), clamped to ±255 (the same
  // results), so that the loop over a row is one the compiler vectorises.
  thread_local std::vector<int16_t> rowShift;  // kept: no allocation per frame
  try {
    rowShift.resize(static_cast<size_t>(m_nWidth) * 3);
  } catch (const std::exception&) {
    return false;
  }
  const int16_t shifts[3] = {static_cast<int16_t>(std::clamp(blue, -255, 255)),
                             static_cast<int16_t>(std::clamp(green, -255, 255)),
                             static_cast<int16_t>(std::clamp(red, -255, 255))};
  for (size_t k = 0; k < rowShift.size(); ++k) rowShift[k] = shifts[k % 3];
  for (int y = 0; y < m_nHeight; ++y) AddClampedRow(ColourRow(y), rowShift.data(), rowShift.size());
  return true;
}

namespace {

// Truncating division by a fixed divisor for |n| < 2^31 in a multiply and a shift: with
// l = ceil(log2 |d|) and m = ceil(2^(32+l) / |d|), floor(|n| · m / 2^(32+l)) = floor(|n| / |d|)
// for every |n| < 2^32, since the error of m adds less than 1/|d| to |n| / |d|.
class CTruncatingDivider {
 public:
  explicit CTruncatingDivider(int64_t divisor) : m_bNegative(divisor < 0) {
    const uint64_t d = static_cast<uint64_t>(divisor < 0 ? -divisor : divisor);
    if (d <= 1) return;  // ±1: no division
    int l = 0;
    while ((uint64_t{1} << l) < d) ++l;
    m_nShift = 32 + l;
    m_nMagic = ((uint64_t{1} << m_nShift) + d - 1) / d;
  }
  bool Negates() const { return m_bNegative; }
  uint64_t Magic() const { return m_nMagic; }
  int Shift() const { return m_nShift; }  // 0: no division (±1)
  int64_t Divide(int64_t n) const {
    const bool negative = n < 0;
    const uint64_t magnitude = static_cast<uint64_t>(negative ? -n : n);
    const uint64_t q = m_nShift == 0 ? magnitude : (magnitude * m_nMagic) >> m_nShift;
    return negative != m_bNegative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
  }

 private:
  bool m_bNegative;
  int m_nShift = 0;
  uint64_t m_nMagic = 0;
};

// One tap of the convolution over a row of interior sums (32-bit while they cannot overflow).
VIDORRA_AVX2_CLONES void AddTap(int32_t* __restrict sums, const uint8_t* __restrict p,
                                                              int32_t w, size_t count) {
  for (size_t k = 0; k < count; ++k) sums[k] += w * p[k];
}

// offset + sum / divisor truncated, clamped to 0..255, for sums and divisor below 2^24 in
// magnitude: the single-precision quotient truncates alike, since its rounding error stays
// below |sum| · 2^-24 / |divisor| < 1 / |divisor|, while a quotient that is no whole number lies
// at least 1 / |divisor| from one.
VIDORRA_AVX2_CLONES void FinishRowSmall(uint8_t* __restrict out, const int32_t* __restrict sums, size_t count,
                                        int offset, float divisor) {
  for (size_t k = 0; k < count; ++k) {
    const int value = offset + static_cast<int>(static_cast<float>(sums[k]) / divisor);
    out[k] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  }
}

// offset + sum / divisor (truncated; divisor ±1 or none when shift is 0), clamped to 0..255.
VIDORRA_AVX2_CLONES void FinishRow(uint8_t* __restrict out,
                                                                 const int32_t* __restrict sums, size_t count,
                                                                 int offset, bool negate, uint64_t magic, int shift) {
  for (size_t k = 0; k < count; ++k) {
    int64_t q = sums[k];
    if (shift != 0) {
      const int64_t sign = q >> 63;  // 0 or −1
      const uint64_t magnitude = static_cast<uint64_t>((q ^ sign) - sign);
      q = (static_cast<int64_t>((magnitude * magic) >> shift) ^ sign) - sign;
    }
    const int64_t value = static_cast<int64_t>(offset) + (negate ? -q : q);
    out[k] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  }
}

}  // namespace

bool CPicture::Convolve(const int32_t* kernel, int n, int factor, int offset) {
  if (!IsValid() || kernel == nullptr || (n != 3 && n != 5)) return false;
  std::vector<uint8_t> result;
  try {
    result.assign(m_pixels.size(), 0);
  } catch (const std::exception&) {
    return false;
  }
  const int h = n / 2;
  int64_t kTotal = 0;
  int64_t kMagnitude = 0;
  for (int i = 0; i < n * n; ++i) {
    kTotal += kernel[i];
    kMagnitude += kernel[i] < 0 ? -static_cast<int64_t>(kernel[i]) : kernel[i];
  }
  // Wide enough for any 32-bit kernel: the sums reach 25 · 2^31 · 255 before scaling.
  using Wide = __int128;
  const int after = n - h - 1;  // neighbours after the pixel, in x and in y
  const auto store = [&](uint8_t* out, const int64_t (&sums)[3], int64_t kIn) {
    for (int c = 0; c < 3; ++c) {
      Wide value;
      if (factor == 0 || kIn == 0) {
        value = static_cast<Wide>(offset) + sums[c];
      } else if (kIn == kTotal) {
        value = static_cast<Wide>(offset) + sums[c] / factor;
      } else {
        value = static_cast<Wide>(offset) +
                static_cast<Wide>(sums[c]) * kTotal / (static_cast<Wide>(factor) * kIn);
      }
      out[c] = value < 0 ? 0 : value > 255 ? 255 : static_cast<uint8_t>(value);
    }
  };
  // A pixel whose neighbourhood leaves the picture: only the neighbours inside count, and the
  // sum is scaled by the kernel's total over the weights that counted.
  const auto borderPixel = [&](int x, int y) {
    int64_t sums[3] = {0, 0, 0};  // blue, green, red
    int64_t kIn = 0;
    for (int i = -h; i <= after; ++i) {
      const int yy = y + i;
      if (yy < 0 || yy >= m_nHeight) continue;
      const uint8_t* row = ColourRow(yy);
      const int32_t* weights = kernel + n * (i + h) + h;
      for (int j = -h; j <= after; ++j) {
        const int xx = x + j;
        if (xx < 0 || xx >= m_nWidth) continue;
        const int64_t w = weights[j];
        const uint8_t* p = row + static_cast<size_t>(xx) * 3;
        sums[0] += w * p[0];
        sums[1] += w * p[1];
        sums[2] += w * p[2];
        kIn += w;
      }
    }
    store(result.data() + static_cast<size_t>(y) * m_nRowStride + static_cast<size_t>(x) * 3, sums, kIn);
  };
  const int x0 = std::min(h, m_nWidth);             // interior columns: x0 ≤ x < x1
  const int x1 = std::max(x0, m_nWidth - after);
  const int y0 = std::min(h, m_nHeight);
  const int y1 = std::max(y0, m_nHeight - after);
  for (int y = 0; y < m_nHeight; ++y) {
    if (y < y0 || y >= y1) {
      for (int x = 0; x < m_nWidth; ++x) borderPixel(x, y);
      continue;
    }
    for (int x = 0; x < x0; ++x) borderPixel(x, y);
    for (int x = x1; x < m_nWidth; ++x) borderPixel(x, y);
  }
  if (x0 < x1 && y0 < y1) {
    // Whole neighbourhoods inside: the weight of every tap is added over a row at a time, in
    // 32-bit sums while 255 · Σ|w| stays below 2^31, else in 64-bit sums; the division by the
    // factor is a multiply and a shift.
    const size_t first = static_cast<size_t>(x0) * 3;
    const size_t count = static_cast<size_t>(x1 - x0) * 3;
    const bool narrow = kMagnitude * 255 < (int64_t{1} << 31);
    const bool divide = factor != 0 && kTotal != 0;
    // Sums and a divisor small enough for a single-precision division (FinishRowSmall).
    const bool small = divide && kMagnitude * 255 < (int64_t{1} << 24) && factor > -(1 << 24) && factor < (1 << 24);
    const CTruncatingDivider divider(divide ? factor : 1);
    std::vector<int32_t> narrowSums(narrow ? count : 0);
    std::vector<int64_t> wideSums(narrow ? 0 : count);
    for (int y = y0; y < y1; ++y) {
      std::fill(narrowSums.begin(), narrowSums.end(), 0);
      std::fill(wideSums.begin(), wideSums.end(), 0);
      for (int i = 0; i < n; ++i) {
        const uint8_t* row = ColourRow(y + i - h) + first;
        for (int j = 0; j < n; ++j) {
          const int32_t w = kernel[n * i + j];
          if (w == 0) continue;
          const uint8_t* p = row + static_cast<ptrdiff_t>(j - h) * 3;
          if (narrow) {
            AddTap(narrowSums.data(), p, w, count);
          } else {
            int64_t* sums = wideSums.data();
            for (size_t k = 0; k < count; ++k) sums[k] += static_cast<int64_t>(w) * p[k];
          }
        }
      }
      uint8_t* out = result.data() + static_cast<size_t>(y) * m_nRowStride + first;
      if (small) {
        FinishRowSmall(out, narrowSums.data(), count, offset, static_cast<float>(factor));
        continue;
      }
      if (narrow) {
        FinishRow(out, narrowSums.data(), count, offset, divide && divider.Negates(), divider.Magic(),
                  divide ? divider.Shift() : 0);
        continue;
      }
      for (size_t k = 0; k < count; ++k) {
        const int64_t sum = narrow ? narrowSums[k] : wideSums[k];
        if (!narrow && divide) {  // sums beyond 2^31: the plain division
          const int64_t sums[3] = {sum, 0, 0};
          uint8_t value[3];
          store(value, sums, kTotal);
          out[k] = value[0];
          continue;
        }
        const int64_t value = static_cast<int64_t>(offset) + (divide ? divider.Divide(sum) : sum);
        out[k] = value < 0 ? 0 : value > 255 ? 255 : static_cast<uint8_t>(value);
      }
    }
  }
  m_pixels.swap(result);
  return true;
}

bool CPicture::AddNoise(int level) {
  if (!IsValid()) return false;
  // Row buffers kept per thread: no allocation per frame.
  thread_local std::vector<int> draws;
  thread_local std::vector<int16_t> rowNoise;
  // The noise of each draw: (draw / 32767 − 0.5) · level truncated. Clamping it to ±512 changes
  // no result, since the sum is clamped to 0..255. Kept per thread for the last level.
  thread_local std::vector<int16_t> noiseOfDraw;
  thread_local int tableLevel = 0;
  try {
    draws.resize(static_cast<size_t>(m_nWidth) * 3);
    rowNoise.resize(draws.size());
    if (noiseOfDraw.empty() || tableLevel != level) {
      noiseOfDraw.resize(static_cast<size_t>(kEffectRandomMax) + 1);
      constexpr double kInverseRandomMax = 3.0518509e-5;
      for (int draw = 0; draw <= kEffectRandomMax; ++draw) {
        double noise = (draw * kInverseRandomMax - 0.5) * level;
        noise = noise < -512.0 ? -512.0 : noise > 512.0 ? 512.0 : noise;
        noiseOfDraw[static_cast<size_t>(draw)] = static_cast<int16_t>(static_cast<int>(noise));
      }
      tableLevel = level;
    }
  } catch (const std::exception&) {
    noiseOfDraw.clear();
    return false;
  }
  const int16_t* noise = noiseOfDraw.data();
  const size_t rowBytes = draws.size();
  for (int y = 0; y < m_nHeight; ++y) {
    // Rows bottom-up, pixels left to right, red then green then blue: in byte order (blue
    // first) the draws of each pixel run backwards.
    EffectRandomFill(draws.data(), rowBytes);
    for (size_t k = 0; k < rowBytes; k += 3) {
      rowNoise[k] = noise[draws[k + 2]];
      rowNoise[k + 1] = noise[draws[k + 1]];
      rowNoise[k + 2] = noise[draws[k]];
    }
    AddClampedRow(ColourRow(y), rowNoise.data(), rowBytes);
  }
  return true;
}

bool CPicture::CircleWarp(int kind, int radius, float coefficient) {
  if (!IsValid()) return false;
  CCircleWarpMap map;
  return map.Build(kind, radius, coefficient, m_nWidth, m_nHeight) && map.Apply(*this);
}

}  // namespace vidorra
