#pragma once
// CWebcamCapture: one capture source, opened by device index. The devices are the system's
// V4L2 video-capture nodes (/dev/video*, numeric order) followed by the file sources of
// VIDORRA_CAMERAS ("NAME=PATH;NAME=PATH": a picture is a still frame, a video plays at its own
// rate and loops). Frames come out as CV_8UC3 B G R, upright.
//
// Threads: the window thread constructs, opens, closes and destroys; GrabFrame is called only
// by the frame thread. The owner never closes or replaces the object while the frame thread is
// inside GrabFrame; GrabFrame's wait is bounded so that never takes long.

#include <opencv2/core.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/V4l2Context.h"

namespace vidorra {

class ICaptureSource;  // a V4L2 device or a file source (capture/CaptureSource.h)

// How long the first GrabFrame after Open waits for a camera's first frame. USB cameras
// commonly need one to two seconds after the stream starts (power-up, bandwidth, exposure
// settling in dim light), and some need three or four; a camera that another program holds
// answers at once, so only a camera that sends nothing at all costs the whole wait.
inline constexpr std::chrono::milliseconds kCameraStartupWait(5000);

class CWebcamCapture {
 public:
  CWebcamCapture();
  virtual ~CWebcamCapture();
  CWebcamCapture(const CWebcamCapture&) = delete;
  CWebcamCapture& operator=(const CWebcamCapture&) = delete;

  // Opens the source at deviceIndex (counted as CountWebcams counts with v4l2), closing any
  // source opened before. Does not fail on a source that merely has no frame yet (a camera
  // that another program holds opens, and GrabFrame then gives null).
  bool Open(int deviceIndex, const CV4l2Context& v4l2 = SystemV4l2Context());
  // Opens source (one made outside the source list), closing any source opened before.
  bool Open(std::unique_ptr<ICaptureSource> source);
  // The newest frame, upright, in an image the object owns and reuses (valid until the next
  // GrabFrame or Close). Null when not opened or when no frame ever arrived; after earlier
  // frames a stalled source gives the last frame again. Waits at most about a second
  // (kCameraStartupWait on the first call after Open, while a camera starts), and not at all
  // on a camera that went away or that another program holds.
  const cv::Mat* GrabFrame();
  void Close();
  int GetWidth() const;   // 0 when closed
  int GetHeight() const;  // 0 when closed
  // The size the next Open asks the source for (see ICaptureSource::SetRequestedSize).
  void SetRequestedSize(cv::Size size) { m_requestedSize = size; }
  // The sizes the open source offers, largest first; empty when closed.
  std::vector<cv::Size> GetOfferedSizes() const;

  // Called once, on the thread that runs GrabFrame, when the source is lost for good (see
  // ICaptureSource::LostReason), with the reason. Set before the frame thread grabs.
  using LostCallback = std::function<void(const std::string& reason)>;
  void SetLostCallback(LostCallback callback) { m_onLost = std::move(callback); }
  // Empty while the source may deliver; why it was lost afterwards (GrabFrame's thread).
  const std::string& GetLostReason() const { return m_strLostReason; }
  // Why the last Open failed, in a few words (the file is missing, is neither a picture nor a
  // video, is too large; no permission; the device is busy or gone ...); empty after a
  // successful Open. The window shows it under "Fail to open the webcam!".
  const std::string& GetOpenProblem() const { return m_strOpenProblem; }

 private:
  std::unique_ptr<ICaptureSource> m_pSource;
  cv::Size m_requestedSize;
  cv::Mat m_frameImage;  // the frame handed out by GrabFrame
  bool m_bHasFrame = false;   // m_frameImage holds a frame
  bool m_bFirstGrab = false;  // the next GrabFrame is the first since Open
  LostCallback m_onLost;
  std::string m_strLostReason;
  std::string m_strOpenProblem;
};

// The device indices below count the sources of EnumerateCaptureSources(v4l2).
// The number of sources: V4L2 capture devices, PipeWire cameras and VIDORRA_CAMERAS entries.
int CountWebcams(const CV4l2Context& v4l2 = SystemV4l2Context());
// The friendly name of the source at deviceIndex (the V4L2 card name, or the NAME of a file
// source). False when there is no such source.
bool GetWebcamName(int deviceIndex, std::string& name, const CV4l2Context& v4l2 = SystemV4l2Context());
// What picks the source at deviceIndex again after devices came or went ("" when there is no
// such source), and the device index of the source with that identity now (−1 when absent).
std::string GetWebcamIdentity(int deviceIndex, const CV4l2Context& v4l2 = SystemV4l2Context());
int FindWebcamByIdentity(const std::string& identity, const CV4l2Context& v4l2 = SystemV4l2Context());

}  // namespace vidorra
