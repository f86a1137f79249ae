#include "effects/PngDecode.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace vidorra {

namespace {

struct PngSource {
  const uint8_t* data;
  size_t length;
  size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source == nullptr || count > source->length - source->offset) png_error(png, "truncated");
  std::memcpy(out, source->data + source->offset, count);
  source->offset += count;
}

// Silent: a broken package picture is an ordinary failed load.
[[noreturn]] void OnPngError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Plain data that lives across the two guarded phases (header, then pixels). libpng reports
// errors by longjmp into whichever phase is running, so those functions hold nothing with a
// destructor; the picture itself is allocated between them.
struct PngReader {
  png_structp png;
  png_infop info;
  PngSource source;
  png_uint_32 width;
  png_uint_32 height;
  int channels;  // after the transforms: 3 (B G R) or 4 (B G R A)
  int passes;    // 7 for interlaced files
};

void DestroyPngReader(PngReader* reader) {
  if (reader->png != nullptr) png_destroy_read_struct(&reader->png, &reader->info, nullptr);
  reader->png = nullptr;
  reader->info = nullptr;
}

// Reads up to the first pixels and sets the transforms. On failure the reader is destroyed.
bool ReadPngHeader(PngReader* reader) {
  reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (reader->png == nullptr) return false;
  reader->info = png_create_info_struct(reader->png);
  if (reader->info == nullptr) {
    DestroyPngReader(reader);
    return false;
  }
  png_structp png = reader->png;
  png_infop info = reader->info;
  if (setjmp(png_jmpbuf(png))) {
    DestroyPngReader(reader);
    return false;
  }
  // Hostile files: sides are checked in the header, ancillary chunks cannot claim much.
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_cache_max(png, 128);
  png_set_chunk_malloc_max(png, 8u << 20);
  // Only IHDR, PLTE, tRNS, IDAT and IEND matter here. Every other chunk is skipped unread:
  // libpng only warns about a chunk longer than the limit above and would still allocate
  // its claimed length (up to 2 GB) for a text chunk.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_read_fn(png, &reader->source, ReadFromMemory);
  png_read_info(png, info);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  if (width == 0 || height == 0 || width > static_cast<png_uint_32>(kMaxPictureSide) ||
      height > static_cast<png_uint_32>(kMaxPictureSide) ||
      static_cast<int64_t>(width) * static_cast<int64_t>(height) > kMaxPicturePixels) {
    png_error(png, "picture too large");
  }
  if (bitDepth == 16) png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  // Palette entries with transparency and the transparent grey or RGB value become alpha.
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int channels = png_get_channels(png, info);
  if ((channels != 3 && channels != 4) || png_get_bit_depth(png, info) != 8 ||
      png_get_rowbytes(png, info) != static_cast<size_t>(width) * static_cast<size_t>(channels)) {
    png_error(png, "unexpected layout");
  }
  reader->width = width;
  reader->height = height;
  reader->channels = channels;
  reader->passes = passes;
  return true;
}

// Where the pixels go, one pointer per file row (top-down): the picture's own colour rows,
// and for B G R A files its alpha rows plus B G R A scratch rows (all file rows when
// interlaced, otherwise every entry names the same single row).
struct PngTarget {
  uint8_t* const* colourRows;
  uint8_t* const* alphaRows;
  uint8_t* const* scratchRows;
};

void SplitAlpha(const uint8_t* bgra, uint8_t* colour, uint8_t* alpha, png_uint_32 width) {
  for (png_uint_32 x = 0; x < width; ++x, bgra += 4, colour += 3) {
    colour[0] = bgra[0];
    colour[1] = bgra[1];
    colour[2] = bgra[2];
    alpha[x] = bgra[3];
  }
}

// Reads the pixels and the rest of the file; the reader is destroyed either way.
bool ReadPngPixels(PngReader* reader, const PngTarget* target) {
  png_structp png = reader->png;
  if (setjmp(png_jmpbuf(png))) {
    DestroyPngReader(reader);
    return false;
  }
  if (reader->channels == 3) {
    png_read_image(png, const_cast<png_bytepp>(target->colourRows));
  } else if (reader->passes > 1) {
    png_read_image(png, const_cast<png_bytepp>(target->scratchRows));
    for (png_uint_32 i = 0; i < reader->height; ++i) {
      SplitAlpha(target->scratchRows[i], target->colourRows[i], target->alphaRows[i], reader->width);
    }
  } else {
    for (png_uint_32 i = 0; i < reader->height; ++i) {
      png_read_row(png, target->scratchRows[i], nullptr);
      SplitAlpha(target->scratchRows[i], target->colourRows[i], target->alphaRows[i], reader->width);
    }
  }
  png_read_end(png, nullptr);  // a file cut short after its pixels still fails here
  DestroyPngReader(reader);
  return true;
}

}  // namespace

std::unique_ptr<CPicture> DecodePng(const uint8_t* data, size_t length) {
  if (data == nullptr || length < 8 || png_sig_cmp(data, 0, 8) != 0) return nullptr;
  PngReader reader{};
  reader.source = {data, length, 0};
  if (!ReadPngHeader(&reader)) return nullptr;

  std::unique_ptr<CPicture> picture;
  std::vector<uint8_t*> colourRows, alphaRows, scratchRows;
  std::vector<uint8_t> scratch;
  try {
    const int width = static_cast<int>(reader.width);
    const int height = static_cast<int>(reader.height);
    const bool hasAlpha = reader.channels == 4;
    picture = std::make_unique<CPicture>();
    if (picture->Create(width, height, hasAlpha)) {
      // File rows run top-down, picture rows bottom-up.
      for (int i = 0; i < height; ++i) colourRows.push_back(picture->ColourRow(height - 1 - i));
      if (hasAlpha) {
        const bool wholeImage = reader.passes > 1;
        const size_t scratchRowBytes = static_cast<size_t>(width) * 4;
        scratch.resize(scratchRowBytes * (wholeImage ? height : 1));
        for (int i = 0; i < height; ++i) {
          alphaRows.push_back(picture->AlphaRow(height - 1 - i));
          scratchRows.push_back(scratch.data() + (wholeImage ? scratchRowBytes * i : 0));
        }
      }
    } else {
      picture.reset();
    }
  } catch (const std::exception&) {
    picture.reset();
  }
  if (!picture) {
    DestroyPngReader(&reader);
    return nullptr;
  }
  const PngTarget target{colourRows.data(), alphaRows.data(), scratchRows.data()};
  if (!ReadPngPixels(&reader, &target)) return nullptr;
  return picture;
}

}  // namespace vidorra
