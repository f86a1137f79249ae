#include "capture/WebcamList.h"

#include "capture/CaptureSource.h"

#include <algorithm>

namespace vidorra {

bool IsRejectedWebcamName(std::string_view name) {
  return std::any_of(kRejectedWebcamWords.begin(), kRejectedWebcamWords.end(),
                     [name](std::string_view word) { return name.find(word) != std::string_view::npos; });
}

std::vector<SWebcamEntry> BuildWebcamList(const std::vector<std::string>& namesByDeviceIndex) {
  std::vector<SWebcamEntry> list;
  for (size_t i = 0; i < namesByDeviceIndex.size() && list.size() < size_t(kMaxWebcams); ++i) {
    const int deviceIndex = int(i);
    std::string name = namesByDeviceIndex[i];
    if (name.empty()) name = "Webcam " + std::to_string(deviceIndex);
    if (IsRejectedWebcamName(name)) continue;
    list.push_back(SWebcamEntry{std::move(name), deviceIndex});
  }
  return list;
}

std::vector<SWebcamEntry> BuildWebcamList(const CV4l2Context& v4l2) {
  // One enumeration for all names, so that the count and the names cannot disagree when a
  // device comes or goes meanwhile.
  std::vector<std::string> names;
  for (SCaptureSourceInfo& source : EnumerateCaptureSources(v4l2)) names.push_back(std::move(source.strName));
  return BuildWebcamList(names);
}

}  // namespace vidorra
