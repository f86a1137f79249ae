#include "capture/V4l2Source.h"

#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

namespace vidorra {

namespace {

constexpr uint32_t kBufferCount = 4;
// How long ReadFrame waits for a fresh frame when the one it holds may be old.
constexpr std::chrono::milliseconds kFreshFrameWait(250);

// An ioctl through calls (raw: straight to the driver), repeated when a signal interrupts it.
int Xioctl(IV4l2Calls& calls, int fd, unsigned long request, void* arg, bool raw = false) {
  int r;
  do {
    r = raw ? calls.RawIoctl(fd, request, arg) : calls.Ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

// The value of range [min, max] with the given step nearest to wanted.
uint32_t NearestInRange(uint32_t wanted, uint32_t min, uint32_t max, uint32_t step) {
  if (step == 0) step = 1;
  if (max < min) max = min;
  const uint32_t clamped = std::clamp(wanted, min, max);
  uint32_t steps = (clamped - min + step / 2) / step;
  uint32_t value = min + steps * step;
  while (value > max && steps > 0) value = min + --steps * step;
  return value;
}

bool FitsRange(uint32_t value, uint32_t min, uint32_t max, uint32_t step) {
  if (value < min || value > max) return false;
  return step == 0 || (value - min) % step == 0;
}

// Every size the device offers natively, in enumeration order (formats that libv4l2 only
// emulates repeat the native sizes and are skipped).
std::vector<cv::Size> EnumerateNativeSizes(IV4l2Calls& calls, int fd) {
  std::vector<cv::Size> sizes;
  for (uint32_t i = 0;; ++i) {
    v4l2_fmtdesc desc{};
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(calls, fd, VIDIOC_ENUM_FMT, &desc) < 0) break;
    if (desc.flags & V4L2_FMT_FLAG_EMULATED) continue;
    for (uint32_t j = 0;; ++j) {
      v4l2_frmsizeenum answer{};
      answer.index = j;
      answer.pixel_format = desc.pixelformat;
      if (Xioctl(calls, fd, VIDIOC_ENUM_FRAMESIZES, &answer) < 0) break;
      AppendFrameSizes(answer, sizes);
      if (answer.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;  // a range is the only answer
    }
  }
  return sizes;
}

}  // namespace

std::vector<std::string> ListVideoNodes(const std::string& dir) {
  std::vector<std::pair<unsigned long, std::string>> nodes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= 5 || name.compare(0, 5, "video") != 0 || name.size() > 5 + 9) continue;
    if (!std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    nodes.emplace_back(std::stoul(name.substr(5)), it->path().string());
  }
  std::sort(nodes.begin(), nodes.end());
  std::vector<std::string> paths;
  paths.reserve(nodes.size());
  for (auto& node : nodes) paths.push_back(std::move(node.second));
  return paths;
}

bool IsVideoCaptureNode(const v4l2_capability& cap) {
  const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

std::string CardName(const v4l2_capability& cap) {
  const char* card = reinterpret_cast<const char*>(cap.card);
  return std::string(card, strnlen(card, sizeof(cap.card)));
}

std::string BusInfo(const v4l2_capability& cap) {
  const char* bus = reinterpret_cast<const char*>(cap.bus_info);
  return std::string(bus, strnlen(bus, sizeof(cap.bus_info)));
}

std::vector<SCaptureSourceInfo> EnumerateV4l2Devices(const CV4l2Context& v4l2) {
  IV4l2Calls& calls = v4l2.Calls();
  std::vector<SCaptureSourceInfo> devices;
  std::vector<std::string> buses;
  for (const std::string& node : ListVideoNodes(calls.DeviceFolder())) {
    if (v4l2.IsOwnOutputNode(node)) continue;
    // A plain open is enough to ask for the capabilities; libv4l2 is only for capturing.
    const int fd = calls.OpenForQuery(node);
    if (fd < 0) continue;
    v4l2_capability cap{};
    const int r = Xioctl(calls, fd, VIDIOC_QUERYCAP, &cap, true);
    calls.Close(fd);
    if (r < 0 || !IsVideoCaptureNode(cap)) continue;
    SCaptureSourceInfo info;
    info.eKind = SCaptureSourceInfo::EKind::V4l2Device;
    info.strName = CardName(cap);
    if (info.strName.empty()) info.strName = node;
    info.strPath = node;
    devices.push_back(std::move(info));
    buses.push_back(BusInfo(cap));
  }
  // Twins: the same card name. The bus tells apart two cameras of one model; devices on one
  // bus (a colour and an infrared camera) are told apart by their node. The identity keeps
  // card, bus and place among the twins of that bus, which survive renumbered nodes.
  std::map<std::string, int> cardCount, cardBusCount, seen;
  for (size_t i = 0; i < devices.size(); ++i) {
    ++cardCount[devices[i].strName];
    ++cardBusCount[devices[i].strName + '\n' + buses[i]];
  }
  for (size_t i = 0; i < devices.size(); ++i) {
    const std::string card = devices[i].strName;
    const std::string cardBus = card + '\n' + buses[i];
    devices[i].strIdentity = "v4l2:" + cardBus + '\n' + std::to_string(seen[cardBus]++);
    if (cardCount[card] < 2) continue;
    const bool busTells = cardBusCount[cardBus] == 1 && !buses[i].empty();
    devices[i].strName = card + " (" + (busTells ? buses[i] : devices[i].strPath) + ")";
  }
  return devices;
}

namespace {

// "no permission to open it" and what would help, for node.
std::string NoPermissionText(const std::string& node) {
  std::string text = "no permission to open it";
  struct stat status {};
  const group* owner = ::stat(node.c_str(), &status) == 0 ? ::getgrgid(status.st_gid) : nullptr;
  if (owner != nullptr && owner->gr_name != nullptr && std::string(owner->gr_name) != "root") {
    text += std::string("; add your user to the \"") + owner->gr_name + "\" group and log in again";
  } else {
    text += "; ask for access to it (commonly membership of the \"video\" group)";
  }
  return text;
}

}  // namespace

std::vector<std::string> DescribeInaccessibleV4l2Nodes(const CV4l2Context& v4l2) {
  IV4l2Calls& calls = v4l2.Calls();
  std::vector<std::string> lines;
  for (const std::string& node : ListVideoNodes(calls.DeviceFolder())) {
    const int fd = calls.OpenForQuery(node);
    if (fd >= 0) {
      calls.Close(fd);
      continue;
    }
    if (errno != EACCES && errno != EPERM) continue;
    lines.push_back(node + ": " + NoPermissionText(node));
  }
  return lines;
}

void AppendFrameSizes(const v4l2_frmsizeenum& answer, std::vector<cv::Size>& sizes) {
  if (answer.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
    sizes.emplace_back(int(answer.discrete.width), int(answer.discrete.height));
    return;
  }
  const v4l2_frmsize_stepwise& range = answer.stepwise;
  const bool bContinuous = answer.type == V4L2_FRMSIZE_TYPE_CONTINUOUS;
  const uint32_t stepWidth = bContinuous ? 1 : range.step_width;
  const uint32_t stepHeight = bContinuous ? 1 : range.step_height;
  if (!FitsRange(kPreferredCaptureWidth, range.min_width, range.max_width, stepWidth)) return;
  const uint32_t height = NearestInRange(kPreferredCaptureHeight, range.min_height, range.max_height, stepHeight);
  if (height == 0) return;
  sizes.emplace_back(kPreferredCaptureWidth, int(height));
}

cv::Size ChooseCaptureSize(const std::vector<cv::Size>& sizesInEnumerationOrder, cv::Size current,
                           cv::Size requested) {
  if (!requested.empty() && std::find(sizesInEnumerationOrder.begin(), sizesInEnumerationOrder.end(), requested) !=
                                sizesInEnumerationOrder.end()) {
    return requested;
  }
  cv::Size chosen = current;
  for (const cv::Size& size : sizesInEnumerationOrder) {
    if (size == cv::Size(kPreferredCaptureWidth, kPreferredCaptureHeight)) return size;
    if (size.width == kPreferredCaptureWidth && size.height > 0) chosen = size;
  }
  return chosen;
}

std::vector<cv::Size> CV4l2Source::GetOfferedSizes() const {
  if (m_offeredSizes.empty()) return ICaptureSource::GetOfferedSizes();
  return m_offeredSizes;
}

bool CopyBgr24Buffer(const void* data, size_t bytes, size_t bytesPerLine, cv::Mat& frame) {
  if (data == nullptr || frame.empty() || frame.type() != CV_8UC3) return false;
  const size_t rowBytes = size_t(frame.cols) * 3;
  if (bytesPerLine < rowBytes) return false;
  const size_t needed = bytesPerLine * size_t(frame.rows - 1) + rowBytes;
  if (bytes < needed) return false;
  const auto* src = static_cast<const uint8_t*>(data);
  for (int y = 0; y < frame.rows; ++y) std::memcpy(frame.ptr(y), src + size_t(y) * bytesPerLine, rowBytes);
  return true;
}

CV4l2Source::CV4l2Source(std::string devicePath, IV4l2Calls* calls)
    : m_calls(calls != nullptr ? *calls : SystemV4l2Calls()), m_strPath(std::move(devicePath)) {}

int CV4l2Source::Ioctl(unsigned long request, void* arg) { return Xioctl(m_calls, m_nFd, request, arg); }

CV4l2Source::~CV4l2Source() { Close(); }

bool CV4l2Source::Open() {
  Close();
  m_strOpenProblem.clear();
  const auto refuse = [this](std::string problem) {
    Close();
    m_strOpenProblem = "\"" + m_strPath + "\": " + std::move(problem);
    return false;
  };
  m_nFd = m_calls.Open(m_strPath);
  if (m_nFd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENODEV || error == ENXIO) return refuse("the camera is not there (unplugged?)");
    if (error == EACCES || error == EPERM) return refuse(NoPermissionText(m_strPath));
    if (error == EBUSY) return refuse("the camera is busy: another program holds it");
    return refuse(std::strerror(error));
  }
  v4l2_capability cap{};
  if (Ioctl(VIDIOC_QUERYCAP, &cap) < 0 || !IsVideoCaptureNode(cap)) return refuse("not a video capture device");
  const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & (V4L2_CAP_STREAMING | V4L2_CAP_READWRITE))) return refuse("the camera offers no way to read pictures");
  m_bReadIo = !(caps & V4L2_CAP_STREAMING);

  v4l2_format current{};
  current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Ioctl(VIDIOC_G_FMT, &current) < 0) return refuse(std::string("its picture format cannot be read: ") + std::strerror(errno));
  const std::vector<cv::Size> sizes = EnumerateNativeSizes(m_calls, m_nFd);
  m_size = ChooseCaptureSize(sizes, cv::Size(int(current.fmt.pix.width), int(current.fmt.pix.height)), m_requestedSize);
  m_offeredSizes = SortedDistinctSizes(sizes);
  switch (StartStreaming()) {
    case EStart::Started:
      return true;
    case EStart::Busy:
      // Another program holds the device: stay open and give no frames until it lets go.
      m_nextBusyRetry = std::chrono::steady_clock::now() + kBusyRetryInterval;
      return !m_size.empty();
    case EStart::Failed:
      break;
  }
  return refuse(m_bGone ? "the camera went away while it was being opened"
                        : std::string("the camera delivers no pictures in a usable format") +
                              (m_nLastError != 0 ? std::string(" (") + std::strerror(m_nLastError) + ")" : ""));
}

CV4l2Source::EStart CV4l2Source::StartStreaming() {
  const auto fail = [this](int error) {
    NoteError(error);
    StopStreaming();
    return error == EBUSY && !m_bGone ? EStart::Busy : EStart::Failed;
  };
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = uint32_t(m_size.width);
  format.fmt.pix.height = uint32_t(m_size.height);
  format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
  format.fmt.pix.field = V4L2_FIELD_ANY;
  if (Ioctl(VIDIOC_S_FMT, &format) < 0) return fail(errno);
  const cv::Size size(int(format.fmt.pix.width), int(format.fmt.pix.height));
  if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24 || size.empty()) return fail(0);
  m_size = size;
  m_nBytesPerLine = std::max<size_t>(format.fmt.pix.bytesperline, size_t(size.width) * 3);

  if (m_bReadIo) {
    const size_t imageBytes = std::max<size_t>(format.fmt.pix.sizeimage, m_nBytesPerLine * size_t(size.height));
    m_readBuffer.assign(imageBytes, 0);
    m_bStreaming = true;
    return EStart::Started;
  }

  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (Ioctl(VIDIOC_REQBUFS, &request) < 0) return fail(errno);
  if (request.count == 0) return fail(0);
  m_buffers.assign(request.count, SBuffer{});
  for (uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (Ioctl(VIDIOC_QUERYBUF, &buffer) < 0) return fail(errno);
    void* start = m_calls.Mmap(buffer.length, m_nFd, buffer.m.offset);
    if (start == MAP_FAILED) return fail(errno);
    m_buffers[i] = SBuffer{start, buffer.length};
    if (Ioctl(VIDIOC_QBUF, &buffer) < 0) return fail(errno);
  }
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Ioctl(VIDIOC_STREAMON, &type) < 0) return fail(errno);
  m_bStreaming = true;
  m_bQueueBroken = false;
  return EStart::Started;
}

void CV4l2Source::StopStreaming() {
  if (m_nFd >= 0 && !m_bReadIo) {
    if (m_bStreaming) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      Ioctl(VIDIOC_STREAMOFF, &type);
    }
    for (const SBuffer& buffer : m_buffers) {
      if (buffer.pStart != nullptr) m_calls.Munmap(buffer.pStart, buffer.nLength);
    }
    if (!m_buffers.empty()) {
      v4l2_requestbuffers request{};
      request.count = 0;
      request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      request.memory = V4L2_MEMORY_MMAP;
      Ioctl(VIDIOC_REQBUFS, &request);
    }
  }
  m_buffers.clear();
  m_readBuffer.clear();
  m_bStreaming = false;
}

void CV4l2Source::Close() {
  StopStreaming();
  if (m_nFd >= 0) m_calls.Close(m_nFd);
  m_nFd = -1;
  m_bReadIo = false;
  m_bGone = false;
  m_bQueueBroken = false;
  m_strLostReason.clear();
  m_nLastError = 0;
  m_nRestarts = 0;
  m_nTimeouts = 0;
  m_size = cv::Size();
  m_nBytesPerLine = 0;
}

void CV4l2Source::NoteError(int error) {
  m_nLastError = error;
  if (error == ENODEV) m_bGone = true;
}

void CV4l2Source::Lose(std::string reason) {
  if (!m_strLostReason.empty()) return;
  m_strLostReason = std::move(reason);
  m_bGone = true;
  StopStreaming();
  if (m_nFd >= 0) m_calls.Close(m_nFd);
  m_nFd = -1;
}

bool CV4l2Source::BusyCameraMayBeFree() {
  const auto now = std::chrono::steady_clock::now();
  if (now < m_nextBusyRetry) return false;
  m_nextBusyRetry = now + kBusyRetryInterval;
  if (m_bReadIo) return true;
  // Asking the driver for no buffers claims and frees the queue without a word from the
  // conversion layer: EBUSY while another program streams.
  v4l2_requestbuffers probe{};
  probe.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  probe.memory = V4L2_MEMORY_MMAP;
  if (Xioctl(m_calls, m_nFd, VIDIOC_REQBUFS, &probe, true) == 0) return true;
  NoteError(errno);
  return errno != EBUSY && !m_bGone;
}

void CV4l2Source::RestartStreaming() {
  ++m_nRestarts;
  StopStreaming();
  if (StartStreaming() == EStart::Busy) m_nextBusyRetry = std::chrono::steady_clock::now() + kBusyRetryInterval;
}

bool CV4l2Source::Requeue(uint32_t index) {
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  buffer.index = index;
  if (Ioctl(VIDIOC_QBUF, &buffer) == 0) return true;
  NoteError(errno);
  m_bQueueBroken = true;
  return false;
}

bool CV4l2Source::ReadStreamed(cv::Mat& frame, bool& bError, size_t& nTaken) {
  // Take every finished buffer; hold on to the newest good one and give the others back.
  bool bHaveNewest = false;
  v4l2_buffer newest{};
  for (;;) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(VIDIOC_DQBUF, &buffer) < 0) {
      if (errno != EAGAIN) {
        NoteError(errno);
        bError = true;
      }
      break;
    }
    if (buffer.index >= m_buffers.size()) continue;
    ++nTaken;
    if (buffer.flags & V4L2_BUF_FLAG_ERROR) {
      Requeue(buffer.index);
      continue;
    }
    if (bHaveNewest) Requeue(newest.index);
    newest = buffer;
    bHaveNewest = true;
  }
  if (!bHaveNewest) return false;
  const SBuffer& mapped = m_buffers[newest.index];
  const size_t bytes = std::min<size_t>(newest.bytesused, mapped.nLength);
  const bool bCopied = CopyBgr24Buffer(mapped.pStart, bytes, m_nBytesPerLine, frame);
  Requeue(newest.index);
  return bCopied;
}

bool CV4l2Source::ReadWithRead(cv::Mat& frame, bool& bError) {
  ssize_t n;
  do {
    n = m_calls.Read(m_nFd, m_readBuffer.data(), m_readBuffer.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno != EAGAIN) {
      NoteError(errno);
      bError = true;
    }
    return false;
  }
  return CopyBgr24Buffer(m_readBuffer.data(), size_t(n), m_nBytesPerLine, frame);
}

bool CV4l2Source::ReadFrame(cv::Mat& frame, std::chrono::milliseconds timeout) {
  if (m_nFd < 0 || m_bGone) return false;
  const bool bFrame = ReadFrameOnce(frame, timeout);
  if (m_bGone) Lose("the camera was unplugged");
  return bFrame;
}

bool CV4l2Source::ReadFrameOnce(cv::Mat& frame, std::chrono::milliseconds timeout) {
  // A device that was busy at Open (or at a restart): try again now and then. Should the
  // driver settle on another size now, the caller's next frame image has it.
  if (!m_bStreaming) {
    if (!BusyCameraMayBeFree()) return false;
    switch (StartStreaming()) {
      case EStart::Started:
        break;
      case EStart::Busy:
        return false;
      case EStart::Failed:
        if (!m_bGone) Lose("the camera cannot start streaming again");
        return false;
    }
  }
  if (frame.size() != m_size || frame.type() != CV_8UC3) return false;

  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + timeout;
  bool bHaveFrame = false;
  bool bWaitedForFresh = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd watch{m_nFd, POLLIN, 0};
    const int ready = m_calls.Poll(&watch, int(std::max<int64_t>(left.count(), 0)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      NoteError(errno);
      return bHaveFrame;
    }
    if (ready == 0) {
      // Timed out. A camera that stays silent gets its stream restarted now and then.
      if (!bHaveFrame && ++m_nTimeouts >= kStallTimeoutsBeforeRestart) {
        m_nTimeouts = 0;
        RestartStreaming();
        m_nRestarts = 0;  // a silent camera is not a failing one: it may come back
      }
      return bHaveFrame;
    }
    bool bError = false;
    size_t nTaken = 0;
    const bool bFrame = m_bReadIo ? ReadWithRead(frame, bError) : ReadStreamed(frame, bError, nTaken);
    if (bFrame) {
      bHaveFrame = true;
      m_nRestarts = 0;
      m_nTimeouts = 0;
      // Every buffer was full: the driver had nowhere to put newer frames, so this one may
      // be old. Wait a little (once) for the next, which is fresh; keep this one if none comes.
      if (m_bReadIo || m_buffers.size() < 2 || nTaken < m_buffers.size() || bWaitedForFresh || m_bQueueBroken) {
        break;
      }
      bWaitedForFresh = true;
      deadline = std::min(deadline, Clock::now() + kFreshFrameWait);
      continue;
    }
    if (m_bGone) return bHaveFrame;
    // A stream error (EIO, EPIPE, a buffer that could not be queued again, an error on the
    // descriptor) gives no frame however long we wait: restart the stream once; a second
    // error before a good frame loses the camera.
    if (bError || m_bQueueBroken || (watch.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      if (m_nRestarts >= 1) {
        Lose("the camera's stream keeps failing");
      } else {
        RestartStreaming();
      }
      return bHaveFrame;
    }
    // Only broken or partial frames came: the next one is awaited.
    if (Clock::now() >= deadline) return bHaveFrame;
  }
  // A good frame came, but a buffer was lost on the way: restart before the queue runs dry.
  if (m_bQueueBroken && !m_bGone) {
    RestartStreaming();
    m_nRestarts = 0;  // the frame was good
  }
  return true;
}

}  // namespace vidorra
