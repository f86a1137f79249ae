#pragma once
// ICaptureSource: one source of camera frames behind CWebcamCapture, either a V4L2 device
// (V4l2Source) or a picture/video file named in VIDORRA_CAMERAS (FileSource). The source list
// is the V4L2 capture devices in node order followed by the file sources, so a device index
// means the same thing to CountWebcams, GetWebcamName and CWebcamCapture::Open.
//
// Threads: a source is used by one thread at a time (its owner serialises Open/Close against
// ReadFrame). Enumeration holds no state and may run on any thread.

#include <opencv2/core.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "capture/V4l2Context.h"

namespace vidorra {

// The frame width a capture size is chosen by, and the height preferred with it (4:3, the
// working image's shape).
inline constexpr int kPreferredCaptureWidth = 640;
inline constexpr int kPreferredCaptureHeight = 480;

class ICaptureSource {
 public:
  virtual ~ICaptureSource() = default;
  // Prepares the source; false when it can never deliver frames (missing device or file,
  // unusable format). A device that another program holds still opens (see V4l2Source.h).
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // The size of the frames ReadFrame writes; 0 x 0 when not opened.
  virtual cv::Size GetFrameSize() const = 0;
  // Writes the newest frame, upright, into frame, which the caller has made CV_8UC3 of
  // GetFrameSize(). Either the whole frame is written and the result is true, or frame is
  // left untouched and the result is false. Waits at most timeout for a frame.
  virtual bool ReadFrame(cv::Mat& frame, std::chrono::milliseconds timeout) = 0;
  // Empty while the source may still deliver; once it is lost for good (a camera unplugged,
  // a stream that fails again after a restart) why, in a few words, and ReadFrame gives
  // nothing more.
  virtual std::string LostReason() const { return {}; }
  // Why the last Open failed, in a few words for the user ("the file ... does not exist");
  // empty after a successful Open.
  virtual std::string OpenProblem() const { return {}; }
  // The size to open at when the source offers it (before Open; empty: the source's own
  // choice, 640 × 480 when offered). Sources of one size ignore it.
  virtual void SetRequestedSize(cv::Size /*size*/) {}
  // The sizes the source offers, largest first, after Open: a device's sizes, a file's own.
  virtual std::vector<cv::Size> GetOfferedSizes() const {
    const cv::Size size = GetFrameSize();
    return size.empty() ? std::vector<cv::Size>{} : std::vector<cv::Size>{size};
  }
};

// sizes without repeats, largest area first (wider first among equal areas).
std::vector<cv::Size> SortedDistinctSizes(std::vector<cv::Size> sizes);

// The common camera sizes (320 × 240, 640 × 480, 1280 × 720, 1920 × 1080...) that a camera
// offering any size from min to max (both inclusive; widths min.width + k × step.width, heights
// likewise; a step of 0 or 1 takes every size) can deliver: what a size range is listed as.
std::vector<cv::Size> CommonSizesInRange(cv::Size min, cv::Size max, cv::Size step);

// One entry of the source list.
struct SCaptureSourceInfo {
  enum class EKind { V4l2Device, PipeWire, File };
  EKind eKind = EKind::File;
  std::string strName;  // the friendly name shown to the user
  std::string strPath;  // the device node or the file
  // What picks the same source again after devices came or went: for a V4L2 device its card
  // name, bus and place among devices of the same card and bus; empty for a file (its path).
  std::string strIdentity;
};

// The V4L2 capture devices of v4l2 (the system's: /dev), then the PipeWire cameras, then the
// entries of VIDORRA_CAMERAS.
std::vector<SCaptureSourceInfo> EnumerateCaptureSources(const CV4l2Context& v4l2 = SystemV4l2Context());

// A closed source for the entry (a V4L2 device reached through v4l2's calls).
std::unique_ptr<ICaptureSource> CreateCaptureSource(const SCaptureSourceInfo& info,
                                                    const CV4l2Context& v4l2 = SystemV4l2Context());

}  // namespace vidorra
