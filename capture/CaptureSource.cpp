#include "capture/CaptureSource.h"

#include "capture/FileSource.h"
#include "capture/PipeWireSource.h"
#include "capture/V4l2Source.h"

#include <algorithm>
#include <cstdlib>

namespace vidorra {

std::vector<cv::Size> SortedDistinctSizes(std::vector<cv::Size> sizes) {
  std::sort(sizes.begin(), sizes.end(), [](const cv::Size& a, const cv::Size& b) {
    if (a.area() != b.area()) return a.area() > b.area();
    return a.width > b.width;
  });
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

std::vector<SCaptureSourceInfo> EnumerateCaptureSources(const CV4l2Context& v4l2) {
  std::vector<SCaptureSourceInfo> sources = EnumerateV4l2Devices(v4l2);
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
  return nullptr;
}

}  // namespace vidorra
