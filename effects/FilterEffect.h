#pragma once
// CFilterEffect: the live picture itself, processed by one filter operation, scaled to the
// effect's size and copied over the frame at the effect's position (no mask).
//
// Threads: the frame thread calls Apply (and the scene effect calls SetQuads just before it);
// the parameters are set before the effect is inserted into the manager's list. No lock
// here: the manager guards its effects.

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

#include "effects/CircleWarpMap.h"
#include "effects/EffectQuad.h"
#include "effects/ImageEffect.h"

namespace vidorra {

// Filter numbers, as the loader sets them.
enum FilterNumber : int32_t {
  kFilterGrey = 0,
  kFilterNegative = 3,
  kFilterSketch = 4,
  kFilterPerspective = 5,  // the whole picture warped into every quad
  kFilterLight = 6,
  kFilterColourShift = 7,
  kFilterEmboss = 8,
  kFilterCircleStripes = 9,   // CircleWarp kind 4, coefficient 1
  kFilterCirclePolar = 10,    // CircleWarp kind 3, coefficient 100
  kFilterCirclePinch = 11,    // CircleWarp kind 1, coefficient 100
  kFilterCircleBulge = 12,    // CircleWarp kind 0, coefficient 100
  kFilterCircleSwirl = 13,    // CircleWarp kind 2, coefficient 100
  kFilterMirror = 14,         // left and right sides change places
  kFilterRotation = 15,
  kFilterMosaic = 16,         // 4 × 4 blocks
  kFilterConvolve3 = 17,
  kFilterConvolve5 = 18,
  kFilterErode = 19,
  kFilterBlackWhiteSepia = 20,
  kFilterSepia = 21,
  kFilterNoise = 22,
};

// Block size of the mosaic filter.
inline constexpr int kMosaicBlock = 4;
// A package's strength (0: the filter as it always was) is clamped to these: the mosaic's block
// size and the number of times a kernel filter runs.
inline constexpr int kMaxMosaicBlock = 64;
inline constexpr int kMaxKernelPasses = 8;

class CFilterEffect : public CImageEffect {
 public:
  CFilterEffect();  // type code kEffectTypeFilter, filter kFilterGrey, kernels all 1

  void SetFilter(int number) { m_nFilter = number; }
  int GetFilter() const { return m_nFilter; }
  // Targets of the perspective filter, each listed top-left, bottom-left, bottom-right,
  // top-right of the picture's corners. An empty list keeps the previous quads.
  void SetQuads(const std::vector<EffectQuad>& quads);
  const std::vector<EffectQuad>& GetQuads() const { return m_quads; }
  void SetLight(int brightness, int saturation, int contrast);
  void SetShift(int red, int green, int blue);
  void SetRotation(int degrees) { m_nRotation = degrees; }
  // kernel: 25 values row by row when the filter number is kFilterConvolve5, otherwise 9;
  // null changes nothing. Call SetFilter first.
  void SetKernel(const int32_t* kernel, int factor, int offset);
  const std::array<int32_t, 9>& GetKernel3() const { return m_kernel3; }
  const std::array<int32_t, 25>& GetKernel5() const { return m_kernel5; }
  int GetKernelFactor() const { return m_nKernelFactor; }
  int GetKernelOffset() const { return m_nKernelOffset; }
  // How strongly the mosaic and the kernel filters work: the mosaic's block size (2 to
  // kMaxMosaicBlock) or how many times a kernel runs over the picture (1 to kMaxKernelPasses).
  // 0, the default, keeps 4 × 4 blocks and one pass.
  void SetStrength(int strength) { m_nStrength = strength; }
  int GetStrength() const { return m_nStrength; }

  // Runs the filter operation on picture (CV_8UC3, B G R) in place. Unknown filter numbers
  // leave it unchanged. False when the operation failed; the picture may then be partly
  // changed.
  bool FilterPicture(cv::Mat& picture);

  // The frame filtered as a whole and scaled to the effect's size; null before the current
  // image exists (no size) or for a frame that is not CV_8UC3. A failing operation yields
  // the unfiltered frame.
  cv::Mat* GetCurrentImage(cv::Mat& frame) override;
  cv::Mat* GetCurrentMask() override { return nullptr; }
  // Nothing: GetCurrentImage rewrites the whole current image from the frame.
  void UpdateImages(cv::Mat& frame) override;
  // Makes the current image at width × height (the first Apply makes it at the effect's
  // size); nothing for sizes ≤ 0. Its pixels are not kept: GetCurrentImage rewrites them.
  void ResizeImages(int width, int height) override;

 private:
  void Grey(cv::Mat& picture);
  bool CircleWarp(cv::Mat& picture, int kind, float coefficient);
  void Sketch(cv::Mat& picture);
  void BlackWhite(cv::Mat& picture);
  void Perspective(cv::Mat& picture);
  void Rotate(cv::Mat& picture);
  void Mosaic(cv::Mat& picture) const;
  int KernelPasses() const;

  int m_nFilter = kFilterGrey;
  std::vector<EffectQuad> m_quads;
  int m_nBrightness = 0;
  int m_nContrast = 0;
  int m_nSaturation = 0;
  int m_nShiftRed = 0;
  int m_nShiftGreen = 0;
  int m_nShiftBlue = 0;
  int m_nRotation = 0;  // degrees
  std::array<int32_t, 9> m_kernel3;
  std::array<int32_t, 25> m_kernel5;
  int m_nKernelFactor = 0;
  int m_nKernelOffset = 0;
  int m_nStrength = 0;

  // Scratch images kept between frames so that a pass allocates as little as possible.
  cv::Mat m_work;     // the frame-size copy being filtered when the effect is not frame-sized
  cv::Mat m_grey;     // CV_8UC1
  cv::Mat m_edges;    // CV_16SC1, the sketch's Laplacian
  CCircleWarpMap m_circleMap;  // the circle warp of the last kind and size
  cv::Mat m_scratch;  // CV_8UC3: the rotation result, the perspective's unchanged source
};

}  // namespace vidorra
