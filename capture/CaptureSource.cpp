/*
 * Builds the list of camera sources and turns an entry of it into a closed source of the matching
 * kind. The size helpers put the sizes a camera offers into one order, largest first.
 */
#include "capture/CaptureSource.h"

#include "capture/FileSource.h"
#include "capture/PipeWireSource.h"
#include "capture/V4l2Source.h"

#include <algorithm>
#include <cstdlib>

namespace vidorra {

std::vector<cv::Size> SortedDistinctSizes(std::vector<cv::Size> sizes) {
  // Width settles equal areas: 640 × 360 comes before 480 × 480, both 230400 pixels. Equal sizes
  // thereby end up side by side, which std::unique needs because it removes neighbours only.
  std::sort(sizes.begin(), sizes.end(), [](const cv::Size& a, const cv::Size& b) {
    if (a.area() != b.area()) return a.area() > b.area();
    return a.width > b.width;
  });
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

std::vector<cv::Size> CommonSizesInRange(cv::Size min, cv::Size max, cv::Size step) {
  static const cv::Size kCommon[] = {{160, 120},  {320, 240},   {352, 288},   {640, 360},   {640, 480},
                                     {800, 600},  {1024, 576},  {1024, 768},  {1280, 720},  {1280, 960},
                                     {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
  // The step counts from low, not from 0: with low 160 and every 64, 352 fits (192 = 3 × 64) but
  // 320 does not.
  const auto fits = [](int value, int low, int high, int every) {
    return value >= low && value <= high && (every <= 1 || (value - low) % every == 0);
  };
  std::vector<cv::Size> sizes;
  for (const cv::Size& size : kCommon) {
    if (fits(size.width, min.width, max.width, step.width) && fits(size.height, min.height, max.height, step.height))
      sizes.push_back(size);
  }
  return SortedDistinctSizes(std::move(sizes));
}

std::vector<SCaptureSourceInfo> EnumerateCaptureSources(const CV4l2Context& v4l2) {
  std::vector<SCaptureSourceInfo> sources = EnumerateV4l2Devices(v4l2);
  // The argument is the V4L2 list alone, since the call runs once, before the first push_back.
  for (SCaptureSourceInfo& camera : EnumeratePipeWireCameras(sources)) sources.push_back(std::move(camera));
  if (const char* list = std::getenv(kCameraListVariable)) {
    for (SCaptureSourceInfo& file : ParseCameraList(list)) sources.push_back(std::move(file));
  }
  return sources;
}

std::unique_ptr<ICaptureSource> CreateCaptureSource(const SCaptureSourceInfo& info, const CV4l2Context& v4l2) {
  switch (info.eKind) {
    case SCaptureSourceInfo::EKind::V4l2Device:
      return std::make_unique<CV4l2Source>(info.strPath, &v4l2.Calls());
    case SCaptureSourceInfo::EKind::PipeWire:
      return std::make_unique<CPipeWireSource>(info.strPath);
    case SCaptureSourceInfo::EKind::File:
      return std::make_unique<CFileSource>(info.strPath);
  }
  // Reached only with an eKind outside the enumeration.
  return nullptr;
}

}  // namespace vidorra
