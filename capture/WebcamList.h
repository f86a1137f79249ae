#pragma once
// The list of webcams offered to the user: the capture sources whose names do not mark them
// as virtual or test cameras, at most kMaxWebcams, each with its device index (the index
// CWebcamCapture::Open takes), in device order. No Qt; any thread.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "capture/V4l2Context.h"

namespace vidorra {

struct SWebcamEntry {
  std::string strName;    // shown to the user
  int nDeviceIndex = -1;  // for CWebcamCapture::Open
};

inline constexpr int kMaxWebcams = 20;

// A device whose name contains any of these (case-sensitive) is left out of the list.
inline constexpr std::array<std::string_view, 8> kRejectedWebcamWords = {
    "Virtual", "virtual", "Fake", "fake", "WebcamMax", "ManyCam", "VCam", "Test"};

bool IsRejectedWebcamName(std::string_view name);

// The list built from the devices' names, namesByDeviceIndex[i] being the name of device i.
// An empty name (one that could not be read) is shown as "Webcam <device index>".
std::vector<SWebcamEntry> BuildWebcamList(const std::vector<std::string>& namesByDeviceIndex);
// The list of the sources present now (v4l2's V4L2 devices, the PipeWire cameras and
// VIDORRA_CAMERAS).
std::vector<SWebcamEntry> BuildWebcamList(const CV4l2Context& v4l2 = SystemV4l2Context());

}  // namespace vidorra
