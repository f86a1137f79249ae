#pragma once
// The masked blend of one row, f·(255 − a)/255 + o·a/255 truncated, for every B, G, R byte:
// in integers, x = f·(255 − a) + o·a ≤ 255·255 and the result is x / 255. A plain kernel runs
// on any x86-64; an AVX2 kernel, or an AVX-512 one (BW and VBMI), is chosen at run time where
// the processor has it. All give the same bytes. Pure functions: any thread.

#include <cstddef>
#include <cstdint>

namespace vidorra {

// x / 255 for 0 ≤ x ≤ 65535 as the vector kernel computes it: the high half of x · 0x8081,
// shifted right by 7 more bits (0x8081 / 2^23 is just above 1/255).
constexpr uint32_t DivideBy255(uint32_t x) { return (x * 0x8081u) >> 23; }

enum class BlendKernel { kPlain, kAvx2, kAvx512 };
bool IsBlendKernelSupported(BlendKernel kernel);

// Blends count pixels of image (3 bytes each) over frame under mask (1 byte each). frame and
// image must not overlap. The kernel falls back to the plain one when not supported.
void BlendMaskedRow(BlendKernel kernel, uint8_t* frame, const uint8_t* image, const uint8_t* mask, size_t count);
// The same with the fastest kernel the processor runs.
void BlendMaskedRow(uint8_t* frame, const uint8_t* image, const uint8_t* mask, size_t count);

}  // namespace vidorra
