// Effect packages into effect objects: BuildEffect and CEffectManager::LoadEffect.
// Window thread. The package is read and its picture decoded without the manager's lock;
// only the finished effect is handed to InsertEffect, which takes the lock.

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "effects/AnimationEffect.h"
#include "effects/EffectFile.h"
#include "effects/manager/EffectLoader.h"
#include "effects/manager/EffectManager.h"
#include "effects/EffectRandom.h"
#include "effects/FaceEffect.h"
#include "effects/FilterEffect.h"
#include "effects/Picture.h"
#include "effects/PngDecode.h"
#include "effects/SceneEffect.h"

namespace vidorra {

namespace {

// Package types (nPackageType).
enum PackageType : int32_t {
  kPackageFace = 0,  // also 3 and 4
  kPackageAnimation = 1,
  kPackageDistortion = 2,
  kPackageFace3 = 3,
  kPackageFace4 = 4,
  kPackageFilter = 5,
  kPackageScene = 6,
};

// nCoordMode.
constexpr int32_t kCoordAbsolute = 0;
constexpr int32_t kCoordRelative = 1;

// Distortion variant 1 (the grid); variant 0 uses the package quads.
constexpr int32_t kDistortionQuads = 0;
constexpr int32_t kDistortionGrid = 1;
// Filter variant 6 builds nothing.
constexpr int32_t kFilterVariantNone = 6;

// Random positions run from 0 to this value − 1 on both axes.
constexpr int kRandomPositionRange = 200;

// All frames of one overlay together may hold at most this many pixels (each frame a
// colour image and a mask): a package asking for more is refused instead of exhausting
// memory.
constexpr int64_t kMaxOverlayPixels = 4 * kMaxPicturePixels;

int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Filter number of each distortion variant (package type 2); others are grey.
int DistortionFilter(int32_t variant) {
  static constexpr int kFilters[] = {kFilterPerspective, kFilterPerspective, kFilterCirclePinch,
                                     kFilterCircleBulge, kFilterCircleSwirl, kFilterCircleStripes,
                                     kFilterCirclePolar, kFilterRotation,    kFilterMirror};
  if (variant < 0 || variant >= static_cast<int32_t>(std::size(kFilters))) return kFilterGrey;
  return kFilters[variant];
}

// Filter number of each colour variant (package type 5); variant 6 never gets here.
int ColourFilter(int32_t variant) {
  static constexpr int kFilters[] = {kFilterColourShift, kFilterLight,    kFilterGrey,     kFilterEmboss,
                                     kFilterMosaic,      kFilterNoise,    kFilterGrey,     kFilterSketch,
                                     kFilterConvolve3,   kFilterConvolve5, kFilterNegative, kFilterSepia,
                                     kFilterBlackWhiteSepia, kFilterErode};
  if (variant < 0 || variant >= static_cast<int32_t>(std::size(kFilters))) return kFilterGrey;
  return kFilters[variant];
}

// Stores why a package is refused; returns false for the caller to pass on.
bool Refuse(std::string& why, std::string reason) {
  why = std::move(reason);
  return false;
}

// Checks shared by every package with a picture: at least one frame, and a looping
// animation must take time (durations that add up to 0 or less would never move on;
// a negative duration is refused as well, as no frame can be shown for less than 0 ms).
bool AnimationTimingUsable(const EffectDescriptor& d, std::string& why) {
  if (d.nFrameCount < 1) return Refuse(why, "frame count " + std::to_string(d.nFrameCount));
  if (static_cast<int64_t>(d.aFrameDurations.size()) != d.nFrameCount) {
    return Refuse(why, "frame durations do not match the frame count");
  }
  if (std::any_of(d.aFrameDurations.begin(), d.aFrameDurations.end(), [](int32_t ms) { return ms < 0; })) {
    return Refuse(why, "a negative frame duration");
  }
  const int64_t total = std::accumulate(d.aFrameDurations.begin(), d.aFrameDurations.end(), int64_t{0});
  if (d.bPlayOnce == 0 && total <= 0) return Refuse(why, "a looping animation whose frames take no time");
  return true;
}

// The package quads in drawing order (top-left, bottom-left, bottom-right, top-right of the
// picture's corners). False when they are not defined: a coordinate mode other than 0 and 1,
// or relative quads with the scale 0.
bool BuildPackageQuads(const EffectDescriptor& d, cv::Size work, std::vector<EffectQuad>& quads,
                       std::string& why) {
  quads.clear();
  if (d.nCoordMode != kCoordAbsolute && d.nCoordMode != kCoordRelative) {
    return Refuse(why, "coordinate mode " + std::to_string(d.nCoordMode));
  }
  const bool relative = d.nCoordMode == kCoordRelative;
  const std::vector<EffectQuad>& stored = relative ? d.aQuadsRelative : d.aQuadsAbsolute;
  const int32_t count = std::min<int64_t>(std::max(d.nQuadCount, 0), static_cast<int64_t>(stored.size()));
  if (relative && count > 0 && d.nQuadScale == 0) return Refuse(why, "relative quads with the scale 0");
  for (int32_t k = 0; k < count; ++k) {
    // Stored p0 top-left, p1 bottom-left, p2 top-right, p3 bottom-right.
    const QuadPoint* p = stored[k].p;
    EffectQuad quad{{p[0], p[1], p[3], p[2]}};
    if (relative) {
      for (QuadPoint& q : quad.p) {
        q.x = SaturateToInt32(static_cast<int64_t>(work.width) * q.x / d.nQuadScale);
        q.y = SaturateToInt32(static_cast<int64_t>(work.height) * q.y / d.nQuadScale);
      }
    }
    quads.push_back(quad);
  }
  return true;
}

// The smallest grid cell, in pixels of the working image, each way. Every cell costs a whole
// perspective warp per frame and shows the whole picture: smaller cells show nothing
// recognisable and a fine grid costs seconds a frame.
constexpr int32_t kMinGridCellSide = 8;

// One quad per grid cell, column by column; none for fewer than one column or row.
// False when a cell would be narrower or shorter than kMinGridCellSide pixels.
bool BuildGridQuads(const EffectDescriptor& d, cv::Size work, std::vector<EffectQuad>& quads, std::string& why) {
  quads.clear();
  const int32_t columns = d.nGridColumns;
  const int32_t rows = d.nGridRows;
  if (columns < 1 || rows < 1) return true;
  if (work.width / columns < kMinGridCellSide || work.height / rows < kMinGridCellSide) {
    return Refuse(why, "grid cells smaller than " + std::to_string(kMinGridCellSide) + " x " +
                           std::to_string(kMinGridCellSide) + " pixels (" + std::to_string(columns) + " x " +
                           std::to_string(rows) + " cells)");
  }
  const int32_t cw = work.width / columns;
  const int32_t ch = work.height / rows;
  for (int32_t i = 0; i < columns; ++i) {
    for (int32_t j = 0; j < rows; ++j) {
      quads.push_back(EffectQuad{{{i * cw, j * ch}, {i * cw, (j + 1) * ch}, {(i + 1) * cw, (j + 1) * ch},
                                  {(i + 1) * cw, j * ch}}});
    }
  }
  return true;
}

std::unique_ptr<CFilterEffect> BuildDistortion(const EffectDescriptor& d, cv::Size work, std::string& why) {
  auto filter = std::make_unique<CFilterEffect>();
  filter->SetSize(work.width, work.height);
  filter->SetFilter(DistortionFilter(d.nDistortion));
  std::vector<EffectQuad> quads;
  if (d.nDistortion == kDistortionQuads) {
    if (!BuildPackageQuads(d, work, quads, why)) return nullptr;
  } else if (d.nDistortion == kDistortionGrid) {
    if (!BuildGridQuads(d, work, quads, why)) return nullptr;
  } else if (filter->GetFilter() == kFilterRotation) {
    filter->SetRotation(d.nRotation);
  }
  if (!quads.empty()) filter->SetQuads(quads);
  return filter;
}

std::unique_ptr<CFilterEffect> BuildColourFilter(const EffectDescriptor& d, cv::Size work, std::string& why) {
  if (d.nFilter == kFilterVariantNone) {
    Refuse(why, "filter variant 6 adds nothing");
    return nullptr;
  }
  auto filter = std::make_unique<CFilterEffect>();
  filter->SetSize(work.width, work.height);
  filter->SetFilter(ColourFilter(d.nFilter));
  // The strength rides in the first spare field, which older packages leave at 0.
  filter->SetStrength(d.nReserved4);
  switch (filter->GetFilter()) {
    case kFilterColourShift:
      filter->SetShift(d.nShiftRed, d.nShiftGreen, d.nShiftBlue);
      break;
    case kFilterLight:
      filter->SetLight(d.nBrightness, d.nSaturation, d.nContrast);
      break;
    case kFilterConvolve3:
      filter->SetKernel(d.aKernel3.data(), d.nKernelFactor, d.nKernelOffset);
      break;
    case kFilterConvolve5:
      filter->SetKernel(d.aKernel5.data(), d.nKernelFactor, d.nKernelOffset);
      break;
    default:
      break;
  }
  return filter;
}

// Frame timing of an overlay (the animation itself, or the inner one of a face or scene).
template <typename T>
void SetTiming(T& effect, const EffectDescriptor& d) {
  effect.SetFrameDurations(d.aFrameDurations.data(), d.nFrameCount);
  effect.SetLoop(d.bPlayOnce == 0);
}

// The picture step of package types 0, 1, 3, 4 and 6: decodes the picture into the effect at
// the overlay size and places it.
bool LoadEffectImage(CEffect& effect, const EffectDescriptor& d, int typeCode, cv::Size work, std::string& why) {
  // Overlay size: pixels, or percent of the working size (pixels while there is none).
  cv::Size size;
  if (d.nCoordMode == kCoordAbsolute || (d.nCoordMode == kCoordRelative && work.width == 0 &&
                                         work.height == 0)) {
    size = cv::Size(d.nWidth, d.nHeight);
  } else if (d.nCoordMode == kCoordRelative) {
    size = cv::Size(SaturateToInt32(static_cast<int64_t>(work.width) * d.nWidthPercent / 100),
                    SaturateToInt32(static_cast<int64_t>(work.height) * d.nHeightPercent / 100));
  } else {
    return Refuse(why, "coordinate mode " + std::to_string(d.nCoordMode));
  }
  // Frames are made at the overlay size (10 × 10 below 1 pixel); refuse absurd sizes.
  const int64_t frameWidth = std::max(size.width, 10);
  const int64_t frameHeight = std::max(size.height, 10);
  if (frameWidth > kMaxPictureSide || frameHeight > kMaxPictureSide ||
      frameWidth * frameHeight * std::max(d.nFrameCount, 1) > kMaxOverlayPixels) {
    return Refuse(why, "overlay of " + std::to_string(size.width) + " x " + std::to_string(size.height) + " in " +
                           std::to_string(d.nFrameCount) + " frames is too large");
  }
  if (d.pImageData.empty()) return Refuse(why, "no picture (block 2 is empty)");
  std::unique_ptr<CPicture> picture = DecodePng(d.pImageData.data(), d.pImageData.size());
  if (!picture) return Refuse(why, "the picture in block 2 is not a readable PNG");
  if (!effect.LoadImage(*picture, typeCode, d.nFrameCount, size.width, size.height)) {
    return Refuse(why, "the picture cannot make " + std::to_string(d.nFrameCount) + " frames of " +
                           std::to_string(size.width) + " x " + std::to_string(size.height));
  }
  cv::Point position(d.nPosX, d.nPosY);  // never scaled, not even in relative mode
  if (d.bRandomPosition != 0) {
    position.y = EffectRandom() % kRandomPositionRange;
    position.x = EffectRandom() % kRandomPositionRange;
  }
  effect.SetPosition(position.x, position.y);
  return true;
}

std::unique_ptr<CEffect> BuildEffectOrSayWhy(const EffectDescriptor& d, cv::Size work, std::string& why) {
  std::unique_ptr<CEffect> effect;
  switch (d.nPackageType) {
    case kPackageAnimation: {
      if (!AnimationTimingUsable(d, why)) return nullptr;
      auto animation = std::make_unique<CAnimationEffect>();
      if (!LoadEffectImage(*animation, d, kEffectTypeAnimation, work, why)) return nullptr;
      SetTiming(*animation, d);
      effect = std::move(animation);
      break;
    }
    case kPackageFace:
    case kPackageFace3:
    case kPackageFace4: {
      if (!AnimationTimingUsable(d, why)) return nullptr;
      const bool known = d.nAnchorMode >= 0 && d.nAnchorMode <= kMaxAnchorMode;
      // Mode 8 scales by the anchor rectangle, which must have an area.
      if (d.nAnchorMode == kAnchorRectangle && (d.rcAnchor.width <= 0 || d.rcAnchor.height <= 0)) {
        Refuse(why, "an anchor rectangle without area");
        return nullptr;
      }
      auto face = std::make_unique<CFaceEffect>();
      if (!LoadEffectImage(*face, d, kEffectTypeFace, work, why)) return nullptr;
      SetTiming(*face, d);
      if (known) face->SetAnchorMode(d.nAnchorMode);
      if (d.nAnchorMode == kAnchorRectangle) {
        face->SetAnchorRect(d.rcAnchor.x, d.rcAnchor.y, d.rcAnchor.width, d.rcAnchor.height);
      }
      // FaceEffectCount is raised by InsertEffect, under the same lock as the list.
      effect = std::move(face);
      break;
    }
    case kPackageDistortion:
      effect = BuildDistortion(d, work, why);
      break;
    case kPackageFilter:
      effect = BuildColourFilter(d, work, why);
      break;
    case kPackageScene: {
      if (!AnimationTimingUsable(d, why)) return nullptr;
      std::vector<EffectQuad> quads;
      if (!BuildPackageQuads(d, work, quads, why)) return nullptr;
      auto scene = std::make_unique<CSceneEffect>();
      if (!LoadEffectImage(*scene, d, kEffectTypeScene, work, why)) return nullptr;
      SetTiming(*scene, d);
      if (!quads.empty()) {
        scene->SetQuads(quads);
        scene->SetWarpEnabled(true);
      }
      effect = std::move(scene);
      break;
    }
    default:
      Refuse(why, "unknown package type " + std::to_string(d.nPackageType));
      break;
  }
  return effect;
}

}  // namespace

std::unique_ptr<CEffect> BuildEffect(const EffectDescriptor& d, cv::Size work, std::string* reason) {
  std::string why;
  std::unique_ptr<CEffect> effect = BuildEffectOrSayWhy(d, work, why);
  if (reason != nullptr) *reason = effect ? std::string() : why.empty() ? "the package makes no effect" : why;
  return effect;
}


bool CEffectManager::LoadEffect(const std::string& packagePath, int index, std::string* reason) {
  std::string why;
  const auto refuse = [&](std::string text) {
    if (reason != nullptr) *reason = std::move(text);
    return false;
  };
  if (packagePath.size() > kMaxEffectNameLength) {
    return refuse("the path is longer than " + std::to_string(kMaxEffectNameLength) + " bytes");
  }
  std::unique_ptr<CEffect> effect;
  {
    CEffectFile file;
    if (!file.Open(packagePath.c_str(), true, nullptr)) return refuse(file.FailureReason());
    const EffectDescriptor* descriptor = file.LoadDescriptor();
    if (descriptor == nullptr) return refuse(file.FailureReason());
    effect = BuildEffect(*descriptor, m_workSize, &why);
    file.Close();
  }
  if (!effect) return refuse(why);
  effect->SetName(packagePath);
  if (!InsertEffect(effect, index)) return refuse("no place " + std::to_string(index) + " in the effect list");
  // Decoding left the package's bytes and the full-size pictures free inside the allocator's
  // heaps (and the window's thumbnails before it): give those pages back to the system.
  malloc_trim(0);
  if (reason != nullptr) reason->clear();
  return true;
}

}  // namespace vidorra
