// DecodePng: colour types, transparency, bit depths and orientation; and hostile input
// (corrupt files, every truncation, pictures whose header claims too many pixels).
// Small PNGs are built here with libpng's writer; oversized headers are built by hand.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <opencv2/imgcodecs.hpp>

#include <array>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "effects/Picture.h"
#include "effects/PngDecode.h"

namespace vidorra {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<CPicture> Decode(const Bytes& bytes) { return DecodePng(bytes.data(), bytes.size()); }

// ---- a PNG writer for the tests --------------------------------------------------------------

struct PngLayout {
  int width = 1;
  int height = 1;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<Bytes> rows;  // packed samples as stored in the file, top row first
  std::vector<png_color> palette;
  Bytes paletteAlpha;              // tRNS for palette pictures
  bool hasTransparentColour = false;
  png_color_16 transparentColour{};  // tRNS for grey and RGB pictures
};

void AppendToBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// No C++ object is created after setjmp here: libpng may longjmp back on an error.
bool WritePng(const PngLayout& layout, png_bytep* rows, Bytes* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendToBytes, nullptr);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty()) png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  if (!layout.paletteAlpha.empty()) {
    png_set_tRNS(png, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
  }
  if (layout.hasTransparentColour) png_set_tRNS(png, info, nullptr, 0, &layout.transparentColour);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

Bytes EncodePng(const PngLayout& layout) {
  std::vector<Bytes> rowCopies = layout.rows;
  std::vector<png_bytep> rows;
  for (Bytes& row : rowCopies) rows.push_back(row.data());
  Bytes out;
  EXPECT_TRUE(WritePng(layout, rows.data(), &out));
  return out;
}

// 8-bit RGBA rows, top first: pixel (x, row) = (x*10, row*20, x+row, alpha 255 − x).
PngLayout RgbaSpec(int width, int height) {
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  layout.colourType = PNG_COLOR_TYPE_RGBA;
  for (int row = 0; row < height; ++row) {
    Bytes bytes;
    for (int x = 0; x < width; ++x) {
      bytes.insert(bytes.end(), {uint8_t(x * 10), uint8_t(row * 20), uint8_t(x + row), uint8_t(255 - x)});
    }
    layout.rows.push_back(bytes);
  }
  return layout;
}

// ---- hand-made files for headers that libpng's writer refuses ------------------------------

void AppendChunk(Bytes& file, const char* type, const Bytes& data, uint32_t claimedLength) {
  auto put32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(v >> shift));
  };
  put32(claimedLength);
  const size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  put32(static_cast<uint32_t>(crc32(0, file.data() + start, static_cast<uInt>(file.size() - start))));
}

void AppendChunk(Bytes& file, const char* type, const Bytes& data) {
  AppendChunk(file, type, data, static_cast<uint32_t>(data.size()));
}

Bytes Ihdr(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType) {
  Bytes data;
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(uint8_t(v >> shift));
  data.insert(data.end(), {bitDepth, colourType, 0, 0, 0});
  return data;
}

// zlib stream of rowCount identical rows of rowBytes zero bytes (filter byte included).
Bytes DeflateZeroRows(size_t rowBytes, size_t rowCount) {
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
  Bytes row(rowBytes, 0), out, buffer(1 << 16);
  for (size_t i = 0; i <= rowCount; ++i) {
    const bool last = i == rowCount;
    stream.next_in = row.data();
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.insert(out.end(), buffer.data(), buffer.data() + buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// A complete, valid 1-bit grey PNG of width × height zero pixels: a few kilobytes that
// decode to width × height pixels.
Bytes ZeroGreyPng(uint32_t width, uint32_t height) {
  Bytes file(kSignature, kSignature + 8);
  AppendChunk(file, "IHDR", Ihdr(width, height, 1, 0));
  AppendChunk(file, "IDAT", DeflateZeroRows(1 + (width + 7) / 8, height));
  AppendChunk(file, "IEND", {});
  return file;
}

// How far the process's peak resident memory grew while run() ran, in megabytes. A decoder
// that filled a buffer of the size a hostile file claims would show here.
template <class Run>
long PeakGrowthMb(Run run) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  run();
  getrusage(RUSAGE_SELF, &after);
  return (after.ru_maxrss - before.ru_maxrss) / 1024;
}

// ---- colour types and transparency ---------------------------------------------------------

TEST(PngDecodeTest, RgbaRowsAreFlippedAndChannelsReordered) {
  const auto picture = Decode(EncodePng(RgbaSpec(5, 3)));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 5);
  EXPECT_EQ(picture->Height(), 3);
  ASSERT_TRUE(picture->HasAlpha());
  for (int row = 0; row < 3; ++row) {
    for (int x = 0; x < 5; ++x) {
      const PicturePixel p = picture->GetPixel(x, 2 - row);  // file row 0 is the top
      EXPECT_EQ(p.red, x * 10);
      EXPECT_EQ(p.green, row * 20);
      EXPECT_EQ(p.blue, x + row);
      EXPECT_EQ(p.alpha, 255 - x);
    }
  }
}

TEST(PngDecodeTest, InterlacedDecodesLikePlain) {
  PngLayout layout = RgbaSpec(13, 11);
  const auto plain = Decode(EncodePng(layout));
  layout.interlaced = true;
  const auto interlaced = Decode(EncodePng(layout));
  ASSERT_TRUE(plain);
  ASSERT_TRUE(interlaced);
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 13; ++x) {
      const PicturePixel a = plain->GetPixel(x, y), b = interlaced->GetPixel(x, y);
      ASSERT_EQ(std::tuple(a.blue, a.green, a.red, a.alpha), std::tuple(b.blue, b.green, b.red, b.alpha));
    }
  }
}

// One-row pictures of every colour type: the expected B, G, R, alpha of each pixel.
struct OneRowCase {
  const char* name;
  int colourType;
  int bitDepth;
  Bytes row;
  bool hasAlpha;
  std::vector<std::array<int, 4>> pixels;
  std::vector<png_color> palette = {};
  Bytes paletteAlpha = {};
  std::optional<png_color_16> transparent = std::nullopt;
};

TEST(PngDecodeTest, ColourTypesDepthsAndTransparency) {
  const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
  const std::vector<std::array<int, 4>> paletteTransparent = {{0, 0, 255, 0}, {0, 255, 0, 128}, {255, 0, 0, 255}, {7, 8, 9, 255}};
  const OneRowCase cases[] = {
      {"rgb", PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}, false, {{30, 20, 10, 0}, {60, 50, 40, 0}}},
      {"rgb with a transparent colour", PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, true, {{3, 2, 1, 255}, {6, 5, 4, 0}},
       {}, {}, png_color_16{0, 4, 5, 6, 0}},
      {"palette", PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3}, false, {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {7, 8, 9, 0}},
       palette},
      // tRNS shorter than the palette: the entries it leaves out are opaque.
      {"palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3}, true, paletteTransparent, palette, {0, 128}},
      {"2-bit palette with tRNS", PNG_COLOR_TYPE_PALETTE, 2, {0b00011011}, true, paletteTransparent, palette, {0, 128}},
      {"grey", PNG_COLOR_TYPE_GRAY, 8, {50, 51, 200}, false, {{50, 50, 50, 0}, {51, 51, 51, 0}, {200, 200, 200, 0}}},
      {"grey with a transparent value", PNG_COLOR_TYPE_GRAY, 8, {50, 51, 200}, true,
       {{50, 50, 50, 0}, {51, 51, 51, 255}, {200, 200, 200, 255}}, {}, {}, png_color_16{0, 0, 0, 0, 50}},
      {"1-bit grey", PNG_COLOR_TYPE_GRAY, 1, {0b10100000}, false, {{255, 255, 255, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}}},
      {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {70, 5, 90, 250}, true, {{70, 70, 70, 5}, {90, 90, 90, 250}}},
      // 16-bit samples, big-endian, reduced to 8 bits.
      {"16-bit rgba", PNG_COLOR_TYPE_RGBA, 16, {0xFF, 0xFF, 0x40, 0x40, 0, 0, 0xC0, 0xC0, 0, 0, 0xFF, 0xFF, 0x80, 0x80, 0xFF, 0xFF},
       true, {{0, 64, 255, 192}, {128, 255, 0, 255}}},
      {"16-bit grey", PNG_COLOR_TYPE_GRAY, 16, {0x40, 0x40, 0xFF, 0xFF}, false, {{64, 64, 64, 0}, {255, 255, 255, 0}}},
  };
  for (const OneRowCase& c : cases) {
    SCOPED_TRACE(c.name);
    PngLayout layout;
    layout.width = static_cast<int>(c.pixels.size());
    layout.colourType = c.colourType;
    layout.bitDepth = c.bitDepth;
    layout.rows = {c.row};
    layout.palette = c.palette;
    layout.paletteAlpha = c.paletteAlpha;
    layout.hasTransparentColour = c.transparent.has_value();
    if (c.transparent) layout.transparentColour = *c.transparent;
    const auto picture = Decode(EncodePng(layout));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width(), layout.width);
    EXPECT_EQ(picture->HasAlpha(), c.hasAlpha);
    for (int x = 0; x < layout.width; ++x) {
      const PicturePixel p = picture->GetPixel(x, 0);
      EXPECT_EQ((std::array<int, 4>{p.blue, p.green, p.red, p.alpha}), c.pixels[x]) << "pixel " << x;
    }
  }
}

TEST(PngDecodeTest, PhotographMatchesAnotherDecoder) {
  const Bytes bytes = ReadFile(std::filesystem::path(VIDORRA_TEST_DATA_DIR) / "astronaut.png");
  ASSERT_FALSE(bytes.empty());
  const auto picture = Decode(bytes);
  ASSERT_TRUE(picture);
  const cv::Mat expected = cv::imdecode(bytes, cv::IMREAD_COLOR);
  ASSERT_EQ(picture->Width(), expected.cols);
  ASSERT_EQ(picture->Height(), expected.rows);
  int mismatches = 0;
  for (int y = 0; y < expected.rows; ++y) {
    for (int x = 0; x < expected.cols; ++x) {
      const cv::Vec3b e = expected.at<cv::Vec3b>(y, x);
      const PicturePixel p = picture->GetPixel(x, expected.rows - 1 - y);
      mismatches += e[0] != p.blue || e[1] != p.green || e[2] != p.red;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// ---- hostile input ---------------------------------------------------------------------------

TEST(PngDecodeTest, CorruptFilesFailCleanly) {
  const std::filesystem::path folder = std::filesystem::path(VIDORRA_TEST_DATA_DIR) / "png-corrupt";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const Bytes bytes = ReadFile(entry.path());
    ASSERT_FALSE(bytes.empty()) << entry.path();
    EXPECT_EQ(Decode(bytes), nullptr) << entry.path().filename();
    ++files;
  }
  EXPECT_EQ(files, 14);
  EXPECT_EQ(DecodePng(nullptr, 100), nullptr);
  const Bytes notPng = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  EXPECT_EQ(Decode(notPng), nullptr);
}

TEST(PngDecodeTest, EveryTruncationFails) {
  for (bool interlaced : {false, true}) {
    PngLayout layout = RgbaSpec(9, 7);
    layout.interlaced = interlaced;
    const Bytes full = EncodePng(layout);
    ASSERT_TRUE(Decode(full));
    for (size_t length = 0; length < full.size(); ++length) {
      // A copy of exactly that length, so that the sanitizer sees any read beyond it.
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_EQ(DecodePng(cut.data(), cut.size()), nullptr) << "length " << length;
    }
  }
  // The photograph cut at a spread of places.
  const Bytes photo = ReadFile(std::filesystem::path(VIDORRA_TEST_DATA_DIR) / "astronaut.png");
  for (size_t length = 1; length < photo.size(); length += photo.size() / 23) {
    const Bytes cut(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(Decode(cut), nullptr) << "length " << length;
  }
}

TEST(PngDecodeTest, DamagedBytesNeverCrash) {
  // Every byte inverted in turn: most copies fail on a checksum; any that decodes is sound.
  const Bytes full = EncodePng(RgbaSpec(6, 4));
  int decoded = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    Bytes damaged = full;
    damaged[i] ^= 0xFF;
    const auto picture = Decode(damaged);
    if (!picture) continue;
    ++decoded;
    EXPECT_TRUE(picture->IsValid());
    EXPECT_LE(int64_t{picture->Width()} * picture->Height(), kMaxPicturePixels);
  }
  EXPECT_LT(decoded, static_cast<int>(full.size()));
}

TEST(PngDecodeTest, OversizedHeadersAreRefusedBeforeDecoding) {
  // Valid files whose pixels would take gigabytes: refused from the header alone.
  const Bytes huge = ZeroGreyPng(16384, 16384);  // 268 million pixels
  const Bytes overPixels = ZeroGreyPng(4097, 4096);
  const Bytes overSide = ZeroGreyPng(16385, 1);
  // A header beyond any limit with a tiny IDAT, and one with the largest allowed sides.
  std::vector<Bytes> claims;
  for (auto [width, height] : {std::pair{30000u, 30000u}, {16384u, 16384u}, {0x7FFFFFFFu, 1u}}) {
    Bytes file(kSignature, kSignature + 8);
    AppendChunk(file, "IHDR", Ihdr(width, height, 8, 6));
    AppendChunk(file, "IDAT", DeflateZeroRows(5, 1));
    AppendChunk(file, "IEND", {});
    claims.push_back(file);
  }
  const long growth = PeakGrowthMb([&] {
    EXPECT_EQ(Decode(huge), nullptr);
    EXPECT_EQ(Decode(overPixels), nullptr);
    EXPECT_EQ(Decode(overSide), nullptr);
    for (const Bytes& file : claims) EXPECT_EQ(Decode(file), nullptr);
  });
  EXPECT_LT(growth, 32);
}

TEST(PngDecodeTest, LargestAllowedPictureDecodes) {
  // 16384 × 1024: the longest side and exactly the pixel limit.
  const auto picture = Decode(ZeroGreyPng(16384, 1024));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 16384);
  EXPECT_EQ(picture->Height(), 1024);
  EXPECT_EQ(picture->GetPixel(16383, 1023).red, 0);
}

TEST(PngDecodeTest, AncillaryChunkBombsCannotClaimMemory) {
  // A zTXt chunk that inflates to 64 MB of zeros, and a chunk that claims 2 GB but ends at once.
  const Bytes good = EncodePng(RgbaSpec(3, 2));
  const size_t afterIhdr = 8 + 25;
  Bytes textBomb = good;
  {
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const Bytes compressed = DeflateZeroRows(1 << 16, 1 << 10);
    text.insert(text.end(), compressed.begin(), compressed.end());
    Bytes chunk;
    AppendChunk(chunk, "zTXt", text);
    textBomb.insert(textBomb.begin() + afterIhdr, chunk.begin(), chunk.end());
  }
  Bytes lengthClaim(good.begin(), good.begin() + afterIhdr);
  {
    Bytes chunk;
    AppendChunk(chunk, "tEXt", {'a', 0, 'b'}, 0x7FFFFFF0u);
    lengthClaim.insert(lengthClaim.end(), chunk.begin(), chunk.end());
  }
  const long growth = PeakGrowthMb([&] {
    // The text is not needed: it is skipped and the picture decodes.
    const auto picture = Decode(textBomb);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 3);
    EXPECT_EQ(picture->GetPixel(2, 1).red, 20);
    EXPECT_EQ(Decode(lengthClaim), nullptr);
  });
  EXPECT_LT(growth, 32);
}

}  // namespace
}  // namespace vidorra
