/*
 * Feeds a loopback video device with the program's picture at a steady rate, and finds such a
 * device among the video nodes. Start agrees a fixed frame size with the driver and launches a
 * thread; Run then copies, scales, converts and writes one frame per period until Stop. The
 * descriptor, device name and size are set before the thread starts and changed only after it is
 * joined, so Run reads them without a lock. The atomic stop flag is the one member both sides use
 * while the thread runs.
 */
#include "output/LoopbackOutput.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "capture/V4l2Source.h"
#include "diag/Log.h"
#include "diag/ThreadName.h"
#include "frame/LockedImage.h"

namespace vidorra {
namespace {

constexpr EOutputFormat kLoopbackFormat = EOutputFormat::kYuy2;
constexpr std::chrono::milliseconds kFramePeriod(50);

// A signal can interrupt the call before it has done anything; only that case is repeated. Other
// errors are returned with errno still set for the caller.
int RetryIoctl(int fd, unsigned long request, void* argument) {
  int result;
  do {
    result = ::ioctl(fd, request, argument);
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

std::string ChooseLoopbackDevice(const std::vector<SVideoNodeInfo>& nodes) {
  for (const SVideoNodeInfo& node : nodes) {
    if (node.strDriver == kLoopbackDriverName && (node.nCaps & V4L2_CAP_VIDEO_OUTPUT) != 0) return node.strPath;
  }
  return {};
}

std::vector<SVideoNodeInfo> QueryVideoNodes(const std::string& dir) {
  std::vector<SVideoNodeInfo> nodes;
  for (const std::string& path : ListVideoNodes(dir)) {
    // Opened only to be queried and closed again, without blocking. O_CLOEXEC keeps the descriptor
    // out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability cap{};
    const int result = RetryIoctl(fd, VIDIOC_QUERYCAP, &cap);
    ::close(fd);
    if (result < 0) continue;
    SVideoNodeInfo node;
    node.strPath = path;
    const char* driver = reinterpret_cast<const char*>(cap.driver);
    // The driver name is a fixed-size array, so the search for its end is limited to that size.
    node.strDriver.assign(driver, strnlen(driver, sizeof(cap.driver)));
    // The capabilities field covers the whole device, which may have several nodes; device_caps
    // describes the opened one but is filled in only when the flag says so.
    node.nCaps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    nodes.push_back(std::move(node));
  }
  return nodes;
}

uint32_t V4l2PixelFormat(EOutputFormat format) {
  switch (format) {
    case EOutputFormat::kI420:
      return V4L2_PIX_FMT_YUV420;
    case EOutputFormat::kYuy2:
      return V4L2_PIX_FMT_YUYV;
    case EOutputFormat::kBgrx:
      return V4L2_PIX_FMT_XBGR32;  // B, G, R, x in memory
  }
  return 0;
}

// For 640 × 480 in YUY2 this gives 1280 bytes per line and an image size of 614400, the same
// figures Convert works with.
v4l2_format LoopbackFormat(cv::Size size, EOutputFormat format) {
  v4l2_format result{};
  result.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  v4l2_pix_format& pix = result.fmt.pix;
  pix.width = uint32_t(size.width);
  pix.height = uint32_t(size.height);
  pix.pixelformat = V4l2PixelFormat(format);
  pix.field = V4L2_FIELD_NONE;
  pix.bytesperline = uint32_t(OutputFrameStride(format, size.width));
  pix.sizeimage = uint32_t(OutputFrameBytes(format, size));
  pix.colorspace = format == EOutputFormat::kBgrx ? V4L2_COLORSPACE_SRGB : V4L2_COLORSPACE_SMPTE170M;
  return result;
}

// Integer division drops the remainder: 1366 × 768 becomes 1360 × 768. Anything below one block is
// raised to 8 × 4, the smallest size the YUV formats accept.
cv::Size LoopbackFrameSize(cv::Size pictureSize) {
  if (pictureSize.width < 8 || pictureSize.height < 4) return cv::Size(8, 4);
  return cv::Size(pictureSize.width / 8 * 8, pictureSize.height / 4 * 4);
}

CLoopbackOutput::CLoopbackOutput(const CLockedImage& picture, CV4l2Context& v4l2) : m_picture(picture), m_v4l2(v4l2) {}

CLoopbackOutput::~CLoopbackOutput() { Stop(); }

bool CLoopbackOutput::Start(const std::string& device) {
  Stop();
  const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    LogLine("Share as camera: %s cannot be opened (%s).\n", device.c_str(), std::strerror(errno));
    return false;
  }
  cv::Size picture = m_picture.GetSize();
  // With no picture yet, a default size is taken. It holds until the next Start, and Run scales
  // later pictures to it.
  if (picture.empty()) picture = cv::Size(320, 240);
  m_size = LoopbackFrameSize(picture);
  v4l2_format format = LoopbackFormat(m_size, kLoopbackFormat);
  // A driver may change the requested format and still report success, so the values it wrote back
  // are compared too. Run would otherwise send frames of a layout the device does not expect.
  if (RetryIoctl(fd, VIDIOC_S_FMT, &format) < 0 || format.fmt.pix.pixelformat != V4l2PixelFormat(kLoopbackFormat) ||
      format.fmt.pix.width != uint32_t(m_size.width) || format.fmt.pix.height != uint32_t(m_size.height)) {
    LogLine("Share as camera: %s refuses %dx%d YUYV pictures (%s).\n", device.c_str(), m_size.width,
            m_size.height, std::strerror(errno));
    ::close(fd);
    return false;
  }
  m_nFd = fd;
  m_strDevice = device;
  m_v4l2.MarkOwnOutputNode(m_strDevice, true);
  // Stop, called at the top, left the flag set; it must be cleared before the thread starts or Run
  // would end at once.
  m_bStop.store(false);
  m_thread = std::thread([this] { Run(); });
  return true;
}

// Can be called again, or without a Start, to no effect. The join comes before the close so that
// Run cannot write to a closed descriptor, whose number might by then belong to another file.
void CLoopbackOutput::Stop() {
  m_bStop.store(true);
  if (m_thread.joinable()) m_thread.join();
  if (m_nFd >= 0) {
    ::close(m_nFd);
    m_v4l2.MarkOwnOutputNode(m_strDevice, false);
  }
  m_nFd = -1;
}

void CLoopbackOutput::Run() {
  SetThreadName("vidorra-loopbk");
  CFrameConverter converter;
  cv::Mat picture;
  cv::Mat scaled;
  std::vector<uint8_t> frame(OutputFrameBytes(kLoopbackFormat, m_size));
  auto next = std::chrono::steady_clock::now();
  while (!m_bStop.load()) {
    // Without a picture a black frame is sent, so programs reading the device still receive a
    // stream.
    if (!m_picture.CopyTo(picture)) picture = cv::Mat::zeros(m_size, CV_8UC3);
    try {
      if (picture.size() != m_size) {
        cv::resize(picture, scaled, m_size, 0, 0, cv::INTER_LINEAR);
      } else {
        // Shares the pixels with picture instead of copying them.
        scaled = picture;
      }
    } catch (const cv::Exception&) {
      scaled = cv::Mat::zeros(m_size, CV_8UC3);
    }
    if (converter.Convert(scaled, kLoopbackFormat, frame.data(), frame.size())) {
      const ssize_t written = ::write(m_nFd, frame.data(), frame.size());
      // An interrupted or momentarily full device costs just this frame; other errors end the
      // thread, and the descriptor stays open until Stop.
      if (written < 0 && errno != EINTR && errno != EAGAIN) {
        LogLine("Share as camera: writing to %s failed (%s); stopped.\n", m_strDevice.c_str(), std::strerror(errno));
        return;
      }
    }
    // The deadline moves on from the previous deadline, not from the present time, so the work
    // does not stretch the period: after 12 ms of work, 38 ms of waiting remain.
    next += kFramePeriod;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;  // after a stall, no burst of late frames
    // Short sleeps so that Stop never waits long.
    while (!m_bStop.load() && std::chrono::steady_clock::now() < next) {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(next - std::chrono::steady_clock::now(),
                                                                                 std::chrono::milliseconds(10)));
    }
  }
}

}  // namespace vidorra
