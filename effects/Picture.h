#pragma once
// CPicture: the bottom-up picture form of decoded package pictures and of the filter
// operations. Row 0 is the bottom row as displayed; colour rows are B, G, R and padded
// to a multiple of 4 bytes; the optional alpha plane has one byte per pixel, unpadded,
// in the same row order. A picture belongs to one caller; nothing here is shared.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vidorra {

struct PicturePixel {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t alpha = 0;  // 0 when the picture has no alpha plane
};

class CPicture {
 public:
  CPicture() = default;

  // A black picture of width × height (both ≥ 1), with an alpha plane of zeros when asked.
  bool Create(int width, int height, bool withAlpha = false);
  // From top-down 3-byte B, G, R rows of rowStep bytes. With flip, source row i becomes
  // picture row height − 1 − i, so the picture shows the image the right way up.
  bool CreateFromImage(const uint8_t* pixels, int width, int height, int rowStep, bool flip);

  bool IsValid() const { return m_nWidth > 0 && m_nHeight > 0 && !m_pixels.empty(); }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  int RowStride() const { return m_nRowStride; }  // bytes per colour row (multiple of 4)
  bool HasAlpha() const { return !m_alpha.empty(); }

  // Row y counts from the bottom row (y = 0). No bounds checks: callers stay inside.
  uint8_t* ColourRow(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_nRowStride; }
  const uint8_t* ColourRow(int y) const { return m_pixels.data() + static_cast<size_t>(y) * m_nRowStride; }
  uint8_t* AlphaRow(int y) { return m_alpha.data() + static_cast<size_t>(y) * m_nWidth; }
  const uint8_t* AlphaRow(int y) const { return m_alpha.data() + static_cast<size_t>(y) * m_nWidth; }
  // Adds (zeros) or drops the alpha plane.
  void SetHasAlpha(bool hasAlpha);

  // Reads outside the picture give the pixel (0, 0), the bottom-left one.
  PicturePixel GetPixel(int x, int y) const;
  // Writes outside the picture are ignored.
  void SetPixel(int x, int y, uint8_t blue, uint8_t green, uint8_t red);

  // The six picture operations. Each returns false, changing nothing, on an invalid picture.
  bool AdjustLight(int brightness, int contrast);
  bool AdjustSaturation(int amount);
  bool ShiftChannels(int red, int green, int blue);
  bool Convolve(const int32_t* kernel, int n, int factor, int offset);
  bool AddNoise(int level);
  bool CircleWarp(int kind, int radius, float coefficient);

 private:
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nRowStride = 0;
  std::vector<uint8_t> m_pixels;
  std::vector<uint8_t> m_alpha;
};

// RGB ↔ HSL on the 0..255 byte scale: they define AdjustSaturation, whose row kernels
// (SaturationRow.h) compute the same bytes in integers.
void RgbToHsl(uint8_t red, uint8_t green, uint8_t blue, uint8_t& hue, uint8_t& saturation, uint8_t& lightness);
void HslToRgb(uint8_t hue, uint8_t saturation, uint8_t lightness, uint8_t& red, uint8_t& green, uint8_t& blue);

}  // namespace vidorra
