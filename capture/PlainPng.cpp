#include "capture/PlainPng.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace vidorra {

namespace {

[[noreturn]] void OnPngError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// libpng's reader of one file. Header and pixels are read in functions of their own, so no
// object with a destructor lives between setjmp and a png_error.
struct PngFile {
  PngFile() = default;
  PngFile(const PngFile&) = delete;
  PngFile& operator=(const PngFile&) = delete;
  ~PngFile() {
    if (png != nullptr) png_destroy_read_struct(&png, &info, nullptr);
  }
  std::unique_ptr<FILE, FileCloser> file;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

bool OpenPng(const std::string& path, PngFile& reader) {
  reader.file.reset(std::fopen(path.c_str(), "rb"));
  if (!reader.file) return false;
  png_byte signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, reader.file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    return false;
  }
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (reader.png == nullptr) return false;
  reader.info = png_create_info_struct(reader.png);
  return reader.info != nullptr;
}

bool HasExif(png_structp png, png_infop info) {
#ifdef PNG_eXIf_SUPPORTED
  return png_get_valid(png, info, PNG_INFO_eXIf) != 0;
#else
  (void)png;
  (void)info;
  return false;
#endif
}

// Reads the header; with transform, also sets the transformations OpenCV's reader sets for a
// colour picture of 8 bits. False for files of more than 8 bits a sample, with EXIF, or broken.
bool ReadHeader(PngFile& reader, bool transform) {
  png_structp png = reader.png;
  png_infop info = reader.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, reader.file.get());
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(png, info, &reader.width, &reader.height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  if (bitDepth > 8 || HasExif(png, info)) return false;
  if (!transform) return true;
  png_set_strip_alpha(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colourType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if ((colourType & PNG_COLOR_MASK_COLOR) != 0) {
    png_set_bgr(png);
  } else {
    png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_channels(png, info) == 3 && png_get_bit_depth(png, info) == 8 &&
         png_get_rowbytes(png, info) == size_t(reader.width) * 3;
}

// Reads the pixels into rows and the file's end; false when broken or when EXIF follows them.
bool ReadPixels(PngFile& reader, png_bytep* rows) {
  png_structp png = reader.png;
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, reader.info);
  return !HasExif(png, reader.info);
}

}  // namespace

bool IsPlainPng(const std::string& path) {
  PngFile reader;
  return OpenPng(path, reader) && ReadHeader(reader, false);
}

bool ReadPlainPng(const std::string& path, cv::Mat& picture) {
  PngFile reader;
  if (!OpenPng(path, reader) || !ReadHeader(reader, true)) return false;
  if (reader.width > (1u << 30) || reader.height > (1u << 30)) return false;
  cv::Mat decoded;
  try {
    decoded.create(int(reader.height), int(reader.width), CV_8UC3);
  } catch (const cv::Exception&) {
    return false;
  }
  std::vector<png_bytep> rows(reader.height);
  for (int y = 0; y < decoded.rows; ++y) rows[size_t(y)] = decoded.ptr<png_byte>(y);
  if (!ReadPixels(reader, rows.data())) return false;
  picture = std::move(decoded);
  return true;
}

}  // namespace vidorra
