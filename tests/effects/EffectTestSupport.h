#pragma once
// Small helpers shared by the effect-class tests.

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "effects/EffectEvents.h"
#include "effects/EffectFile.h"
#include "effects/Picture.h"
#include "effects/PngDecode.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {

// The PNG file of a BGRA image, as packages carry it; empty when it cannot be encoded.
inline std::vector<uint8_t> PngOf(const cv::Mat& bgra) {
  std::vector<uint8_t> png;
  if (!cv::imencode(".png", bgra, png)) png.clear();
  return png;
}

// An opaque (or, through colour's alpha, partly transparent) picture of one colour.
inline std::vector<uint8_t> SolidPng(int width, int height,
                                     const cv::Scalar& bgra = cv::Scalar(0, 0, 255, 255)) {
  return PngOf(cv::Mat(height, width, CV_8UC4, bgra));
}

// A decoded package picture of a BGRA image (through a PNG, as packages carry it).
inline std::unique_ptr<CPicture> PictureOf(const cv::Mat& bgra) {
  const std::vector<uint8_t> png = PngOf(bgra);
  if (png.empty()) return nullptr;
  return DecodePng(png.data(), png.size());
}

// An overlay package of one frame: 40 × 30 pixels at (10, 20), looping every 100 ms.
inline EffectDescriptor Overlay(int packageType) {
  EffectDescriptor d;
  d.nPackageType = packageType;
  d.nFrameCount = 1;
  d.aFrameDurations = {100};
  d.nWidth = 40;
  d.nHeight = 30;
  d.nPosX = 10;
  d.nPosY = 20;
  return d;
}

// Writes a package as an authoring tool would: the descriptor, the picture as block 2 and,
// when given, the anchor rectangle as block 3. False when any step fails.
inline bool WritePackage(const std::string& path, const EffectDescriptor& descriptor,
                         const std::vector<uint8_t>& png = {}, const AnchorRect* anchor = nullptr) {
  CEffectFile file;
  bool ok = file.Open(path.c_str(), false) && file.SetDescriptor(descriptor) &&
            file.WriteBlock2(static_cast<int32_t>(png.size()), png.empty() ? nullptr : png.data());
  if (ok && anchor != nullptr) ok = file.WriteBlock3(sizeof(*anchor), anchor);
  return file.Close() && ok;
}

// The astronaut test picture scaled to a square of scale × height, on black, in a
// width × height working image, shifted by (dx, dy) from the horizontally centred place.
// Empty when the picture cannot be read.
inline cv::Mat AstronautWorkImage(int dx, int dy, double scale = 1.0, int width = 480, int height = 360) {
  static const cv::Mat astronaut =
      cv::imread(std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
  if (astronaut.empty()) return {};
  const int side = static_cast<int>(height * scale);
  cv::Mat scaled;
  cv::resize(astronaut, scaled, cv::Size(side, side), 0, 0, cv::INTER_LINEAR);
  cv::Mat work(height, width, CV_8UC3, cv::Scalar::all(0));
  const cv::Rect place((width - height) / 2 + dx, dy, side, side);
  const cv::Rect visible = place & cv::Rect(0, 0, width, height);
  scaled(visible - place.tl()).copyTo(work(visible));
  return work;
}

// Keeps the names of finished effects.
class RecordingEvents : public IEffectEvents {
 public:
  void OnEffectFinished(std::string name) override { finished.push_back(std::move(name)); }
  void OnEffectSelectionChanged() override {}
  std::vector<std::string> finished;
};

}  // namespace vidorra::test
