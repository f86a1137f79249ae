#pragma once
// CLoopbackOutput: writes the program's picture to a v4l2loopback device, for call programs
// that read only V4L2 cameras. The device is the first /dev/video* node whose driver is
// "v4l2loopback" and that takes output; the picture goes there as YUYV (the format such
// programs read most widely) at 20 frames a second, with write(). While it writes, the node is
// marked as the program's own in its V4L2 context, which leaves it out of the camera list.
//
// Threads: Start, Stop and the destructor belong to the owner's thread; the frames are made
// on the output's own thread, which reads the picture only through CLockedImage::CopyTo.

#include <linux/videodev2.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "output/FrameFormat.h"

namespace vidorra {

class CLockedImage;
class CV4l2Context;

inline constexpr const char* kLoopbackDriverName = "v4l2loopback";

// What VIDIOC_QUERYCAP says about one video node.
struct SVideoNodeInfo {
  std::string strPath;
  std::string strDriver;
  uint32_t nCaps = 0;  // the node's own capabilities (device_caps when given)
};

// The first node of the v4l2loopback driver that takes output; "" when there is none.
std::string ChooseLoopbackDevice(const std::vector<SVideoNodeInfo>& nodes);
// The video nodes under dir, in node order, as VIDIOC_QUERYCAP describes them (nodes that
// cannot be opened or queried are left out).
std::vector<SVideoNodeInfo> QueryVideoNodes(const std::string& dir = "/dev");

// The V4L2 pixel format of an output format, and the output format the device is given.
uint32_t V4l2PixelFormat(EOutputFormat format);
// The format set on the device for pictures of size in format: progressive, BT.601 colours for
// the YUV formats, rows without padding. size must be usable for format (FrameFormat.h).
v4l2_format LoopbackFormat(cv::Size size, EOutputFormat format);
// The size written to the device for a picture of size: the picture's size rounded down to
// what YUYV can carry (even width; whole blocks of the converter), never empty for a picture.
cv::Size LoopbackFrameSize(cv::Size pictureSize);

class CLoopbackOutput {
 public:
  // Both borrowed, must outlive the object.
  CLoopbackOutput(const CLockedImage& picture, CV4l2Context& v4l2);
  ~CLoopbackOutput();                                     // Stop
  CLoopbackOutput(const CLoopbackOutput&) = delete;
  CLoopbackOutput& operator=(const CLoopbackOutput&) = delete;

  // Opens device, sets the format for the picture's present size and starts writing. False
  // (logged) when the device cannot be opened or refuses the format.
  bool Start(const std::string& device);
  void Stop();
  bool IsRunning() const { return m_nFd >= 0; }
  const std::string& GetDevice() const { return m_strDevice; }

 private:
  void Run();

  const CLockedImage& m_picture;
  CV4l2Context& m_v4l2;  // where the device is marked as the program's own while written
  std::string m_strDevice;
  int m_nFd = -1;
  cv::Size m_size;  // the size the device was given
  std::atomic<bool> m_bStop{false};
  std::thread m_thread;
};

}  // namespace vidorra
