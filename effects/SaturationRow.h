#pragma once
// The saturation step of one row of B, G, R pixels: each colour goes through RgbToHsl, its
// saturation moves by amount (clamped to 0..255), and HslToRgb gives the colour back; greys
// stay. Those two plain forms (Picture.h) define the result. The kernels here compute the same
// bytes in integers: a scalar kernel for any x86-64 and an AVX2 kernel chosen at run time
// where the processor has it. Pure functions: any thread.

#include <cstddef>
#include <cstdint>

namespace vidorra {

enum class SaturationKernel { kScalar, kAvx2 };
bool IsSaturationKernelSupported(SaturationKernel kernel);

// Adjusts count pixels (3 bytes each) in place. The kernel falls back to the scalar one when
// not supported.
void AdjustSaturationRow(SaturationKernel kernel, uint8_t* pixels, size_t count, int amount);
// The same with the fastest kernel the processor runs.
void AdjustSaturationRow(uint8_t* pixels, size_t count, int amount);

}  // namespace vidorra
