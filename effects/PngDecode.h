#pragma once
// PNG files held in memory (the pictures inside effect packages) into CPicture, on libpng.
// Any thread; no shared state.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "effects/Picture.h"

namespace vidorra {

// Limits of DecodePng: package pictures are frame strips, so either side may reach 16384,
// but no picture may hold more than 4096 × 4096 pixels.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = 4096LL * 4096LL;

// Decodes a complete PNG file held in memory. Palette and grey pictures with transparency
// get an alpha plane; 16-bit samples are reduced to 8 bits. Returns null on any failure
// (not a PNG, truncated, corrupt, too large); never throws.
std::unique_ptr<CPicture> DecodePng(const uint8_t* data, size_t length);

}  // namespace vidorra
