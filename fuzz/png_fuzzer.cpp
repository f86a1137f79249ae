// DecodePng on any bytes: it must return a valid picture within its limits, or null.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "effects/PngDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<vidorra::CPicture> picture = vidorra::DecodePng(data, size);
  if (!picture) return 0;
  if (!picture->IsValid() || picture->Width() > vidorra::kMaxPictureSide ||
      picture->Height() > vidorra::kMaxPictureSide ||
      static_cast<int64_t>(picture->Width()) * picture->Height() > vidorra::kMaxPicturePixels ||
      picture->RowStride() < 3 * picture->Width()) {
    std::fprintf(stderr, "DecodePng returned a picture outside its limits\n");
    __builtin_trap();
  }
  // Read the first and last byte of every row of both planes, so a plane shorter than the
  // picture's size shows up under AddressSanitizer.
  volatile unsigned sum = 0;
  for (int y = 0; y < picture->Height(); ++y) {
    sum = sum + picture->ColourRow(y)[0] + picture->ColourRow(y)[3 * picture->Width() - 1];
    if (picture->HasAlpha()) sum = sum + picture->AlphaRow(y)[0] + picture->AlphaRow(y)[picture->Width() - 1];
  }
  return 0;
}
