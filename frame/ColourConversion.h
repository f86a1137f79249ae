#pragma once
// Conversion of 8-bit R, G, B pictures to planar YUV 4:2:0 (I420: Y plane, then U, then V,
// chroma at half width and half height), BT.601 limited range in 16.16 fixed point:
//   Y = ((16831 R + 33040 G + 6412 B) >> 16) + 16
//   U = ((−9702 R − 19046 G + 28748 B) >> 16) + 128
//   V = ((28783 R − 24105 G − 4678 B) >> 16) + 128
// Chroma is point-sampled from the top-left pixel of each 2 × 2 block. Only whole groups of
// four rows and whole column pairs are converted: with a height that is not a multiple of 4
// the last rows (and their chroma rows) keep what the destination held, and with an odd width
// the last column is not converted. Nothing is ever written outside the destination, which
// must hold width × height × 3 / 2 bytes. Pure functions of their arguments: any thread.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vidorra {

// Packed rows of 3 × width bytes, B, G, R (the frame images).
void ConvertBgrToI420(const uint8_t* source, uint8_t* destination, int width, int height);
// Packed rows of 3 × width bytes, R, G, B.
void ConvertRgbToI420(const uint8_t* source, uint8_t* destination, int width, int height);
// Three planes of width × height bytes: R, then G, then B.
void ConvertPlanarRgbToI420(const uint8_t* source, uint8_t* destination, int width, int height);
// Three planes of width × height bytes: B, then G, then R.
void ConvertPlanarBgrToI420(const uint8_t* source, uint8_t* destination, int width, int height);

// The converters' kernels, named for tests and benchmarks. The converters above pick the
// fastest one the processor runs (checked once, at the first call); every kernel gives the
// same bytes.
enum class ConversionKernel {
  kPlain,  // portable code, any x86-64
  kAvx2,   // 256-bit vectors; needs AVX2
};
enum class SourceLayout { kBgr, kRgb, kPlanarRgb, kPlanarBgr };
bool IsKernelSupported(ConversionKernel kernel);
// As the converter for layout, with kernel (the plain one when kernel is not supported).
void ConvertToI420With(ConversionKernel kernel, SourceLayout layout, const uint8_t* source,
                       uint8_t* destination, int width, int height);

// Bytes of an I420 picture of width × height.
inline int I420Size(int width, int height) { return width * height * 3 / 2; }

// Makes picture (I420Size(width, height) bytes) black: Y 16, U and V 128. A buffer the
// converters fill starts so, and the rows they leave stay black.
inline void FillI420Black(uint8_t* picture, int width, int height) {
  const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::memset(picture, 16, luma);
  std::memset(picture + luma, 128, static_cast<size_t>(I420Size(width, height)) - luma);
}

}  // namespace vidorra
