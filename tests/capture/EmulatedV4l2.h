#pragma once
// CEmulatedV4l2: V4L2 cameras in user space behind IV4l2Calls, lent to the product's own V4L2
// code (Context() to the camera list and the studio, the calls to a source), so that it opens,
// negotiates, streams, requeues and meets faults.
// The devices answer as the V4L2 API documents and as libv4l2 presents them: a native YUYV
// format with discrete sizes and an emulated BGR24 format (V4L2_FMT_FLAG_EMULATED) that the
// conversion layer delivers. Each camera has a node file video<N> in its own folder; a frame
// arrives every frame interval into the oldest queued buffer (none while stalled or when no
// buffer is queued), its colour telling its number.
//
// Faults, switched on by the test at any time: another program holds the camera (EBUSY from
// S_FMT, REQBUFS and STREAMON), unplugging (node file gone; ENODEV from every call, POLLERR
// from poll), a stall (no frames, no error), the next dequeues or queues failing with an
// errno, a refused format, a node without permission.
//
// Threads: every call and every fault switch takes m_mutex; Poll sleeps without it. The context
// guards itself.

#include <opencv2/core.hpp>

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/V4l2Calls.h"
#include "capture/V4l2Context.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {

struct SEmulatedCamera {
  std::string card = "HD Webcam";
  std::string bus = "usb-0000:00:14.0-1";
  std::vector<cv::Size> sizes = {{640, 480}};  // native sizes, in enumeration order; the first is current
  std::chrono::milliseconds frameInterval{10};
  bool bPermissionDenied = false;
  bool bRefuseFormat = false;  // S_FMT answers EINVAL
};

class CEmulatedV4l2 final : public IV4l2Calls {
 public:
  // What a camera has seen, for the test to check.
  struct SCounters {
    int opens = 0;             // capture opens
    int openDescriptors = 0;   // descriptors not yet closed (query and capture)
    int streamOns = 0;         // successful VIDIOC_STREAMON
    int libraryComplaints = 0; // failed calls through the conversion layer (each a line on stderr)
    int callsAfterUnplug = 0;  // any call on a descriptor of the unplugged camera
  };

  CEmulatedV4l2() = default;
  CEmulatedV4l2(const CEmulatedV4l2&) = delete;
  CEmulatedV4l2& operator=(const CEmulatedV4l2&) = delete;

  // Plugs a camera in at node video<number>; returns the node's path.
  std::string Plug(int number, const SEmulatedCamera& camera) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string path = m_folder.File("video" + std::to_string(number));
    std::ofstream(path).put('\n');
    auto device = std::make_shared<SDevice>();
    device->camera = camera;
    m_devices[path] = device;
    return path;
  }
  void Unplug(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(path);
    if (it == m_devices.end()) return;
    it->second->bUnplugged = true;
    m_devices.erase(it);
    std::remove(path.c_str());
  }
  void SetBusy(const std::string& path, bool busy) { WithDevice(path, [&](SDevice& d) { d.bBusy = busy; }); }
  void SetStalled(const std::string& path, bool stalled) {
    WithDevice(path, [&](SDevice& d) { d.bStalled = stalled; });
  }
  // The next count dequeues (VIDIOC_DQBUF) fail with error.
  void FailDequeues(const std::string& path, int count, int error) {
    WithDevice(path, [&](SDevice& d) {
      d.nFailDequeues = count;
      d.nDequeueError = error;
    });
  }
  // The next count queues (VIDIOC_QBUF) of a buffer fail with EINVAL.
  void FailQueues(const std::string& path, int count) { WithDevice(path, [&](SDevice& d) { d.nFailQueues = count; }); }
  // Counters of the camera at path (also after it was unplugged, while a descriptor is open).
  SCounters Counters(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(path);
    if (it != m_devices.end()) return it->second->counters;
    for (const auto& [fd, open] : m_open) {
      if (open.path == path) return open.device->counters;
    }
    return m_gone.count(path) ? m_gone[path] : SCounters{};
  }

  // The camera list's view of these cameras (and of the program's own output nodes).
  CV4l2Context& Context() { return m_context; }

  // The colour of frame number n (the first frame has number 1).
  static cv::Scalar FrameColour(int n) { return cv::Scalar(n % 200 + 20, 255 - n % 200, 128); }

  // IV4l2Calls.
  std::string DeviceFolder() const override { return m_folder.Path(); }
  int OpenForQuery(const std::string& path) override { return OpenDevice(path, false); }
  int Open(const std::string& path) override { return OpenDevice(path, true); }
  int Close(int fd) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_open.find(fd);
    if (it == m_open.end()) return Fail(EBADF);
    SDevice& device = *it->second.device;
    if (device.pStreamer == &it->second) device.pStreamer = nullptr;
    --device.counters.openDescriptors;
    if (device.bUnplugged) m_gone[it->second.path] = device.counters;
    m_open.erase(it);
    return 0;
  }
  int Ioctl(int fd, unsigned long request, void* arg) override { return Control(fd, request, arg, true); }
  int RawIoctl(int fd, unsigned long request, void* arg) override { return Control(fd, request, arg, false); }
  void* Mmap(size_t length, int fd, int64_t offset) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    SOpen* open = Find(fd);
    const size_t index = size_t(offset >> kOffsetShift);
    if (open == nullptr || open->device->bUnplugged || index >= open->buffers.size() ||
        length > open->buffers[index].size()) {
      errno = open != nullptr && open->device->bUnplugged ? ENODEV : EINVAL;
      return MAP_FAILED;
    }
    return open->buffers[index].data();
  }
  int Munmap(void*, size_t) override { return 0; }
  ssize_t Read(int, void*, size_t) override { return Fail(EINVAL); }
  int Poll(pollfd* watch, int timeoutMs) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        SOpen* open = Find(watch->fd);
        watch->revents = 0;
        if (open == nullptr) {
          watch->revents = POLLNVAL;
          return 1;
        }
        SDevice& device = *open->device;
        if (device.bUnplugged) {
          ++device.counters.callsAfterUnplug;
          watch->revents = POLLERR | POLLHUP;
          return 1;
        }
        Produce(*open);
        if (!open->done.empty()) {
          watch->revents = POLLIN;
          return 1;
        }
        if (!open->bStreaming || open->queued.empty()) {  // nothing can ever arrive: vb2 says POLLERR
          watch->revents = POLLERR;
          return 1;
        }
      }
      if (std::chrono::steady_clock::now() >= deadline) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

 private:
  static constexpr int kOffsetShift = 24;
  struct SOpen;
  struct SDevice {
    SEmulatedCamera camera;
    bool bUnplugged = false;
    bool bBusy = false;
    bool bStalled = false;
    int nFailDequeues = 0;
    int nDequeueError = EIO;
    int nFailQueues = 0;
    int nFrames = 0;
    SOpen* pStreamer = nullptr;  // the descriptor that owns the buffers
    SCounters counters;
  };
  struct SOpen {
    std::string path;
    std::shared_ptr<SDevice> device;
    bool bCapture = false;
    cv::Size size;
    std::vector<std::vector<uint8_t>> buffers;
    std::deque<uint32_t> queued;
    std::deque<uint32_t> done;
    std::vector<int> frameNumbers;  // per buffer, the frame it holds
    bool bStreaming = false;
    std::chrono::steady_clock::time_point nextFrame;
  };

  template <typename F>
  void WithDevice(const std::string& path, F change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(path);
    if (it != m_devices.end()) change(*it->second);
  }

  static int Fail(int error) {
    errno = error;
    return -1;
  }

  SOpen* Find(int fd) {
    auto it = m_open.find(fd);
    return it == m_open.end() ? nullptr : &it->second;
  }

  int OpenDevice(const std::string& path, bool capture) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(path);
    if (it == m_devices.end()) return Fail(ENOENT);
    if (it->second->camera.bPermissionDenied) return Fail(EACCES);
    const int fd = m_nextFd++;
    SOpen& open = m_open[fd];
    open.path = path;
    open.device = it->second;
    open.bCapture = capture;
    open.size = it->second->camera.sizes.front();
    ++it->second->counters.openDescriptors;
    if (capture) ++it->second->counters.opens;
    return fd;
  }

  // Frames that have arrived by now go into queued buffers, oldest buffer first.
  void Produce(SOpen& open) {
    SDevice& device = *open.device;
    const auto now = std::chrono::steady_clock::now();
    const auto interval = device.camera.frameInterval;
    if (!open.bStreaming || device.bStalled) {
      open.nextFrame = now + interval;
      return;
    }
    if (open.nextFrame + 10 * interval < now) open.nextFrame = now - interval;
    while (open.nextFrame <= now) {
      open.nextFrame += interval;
      const int number = ++device.nFrames;
      if (open.queued.empty()) continue;  // dropped: no buffer to put it in
      const uint32_t index = open.queued.front();
      open.queued.pop_front();
      cv::Mat picture(open.size, CV_8UC3, open.buffers[index].data());
      picture.setTo(FrameColour(number));
      open.frameNumbers[index] = number;
      open.done.push_back(index);
    }
  }

  int Control(int fd, unsigned long request, void* arg, bool library) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SOpen* open = Find(fd);
    if (open == nullptr) return Fail(EBADF);
    const int result = Answer(*open, request, arg);
    // libv4l2 prints its own line for the calls it fails on the way (format and buffers).
    if (result < 0 && library && errno != EAGAIN && errno != EINTR &&
        (request == VIDIOC_S_FMT || request == VIDIOC_REQBUFS || request == VIDIOC_STREAMON)) {
      ++open->device->counters.libraryComplaints;
    }
    return result;
  }

  int Answer(SOpen& open, unsigned long request, void* arg) {
    SDevice& device = *open.device;
    if (device.bUnplugged) {
      ++device.counters.callsAfterUnplug;
      return Fail(ENODEV);
    }
    const bool owner = device.pStreamer == nullptr || device.pStreamer == &open;
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        *cap = v4l2_capability{};
        std::strncpy(reinterpret_cast<char*>(cap->card), device.camera.card.c_str(), sizeof cap->card - 1);
        std::strncpy(reinterpret_cast<char*>(cap->bus_info), device.camera.bus.c_str(), sizeof cap->bus_info - 1);
        std::strncpy(reinterpret_cast<char*>(cap->driver), "emulated", sizeof cap->driver - 1);
        cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(arg);
        if (desc->index > 1) return Fail(EINVAL);
        desc->pixelformat = desc->index == 0 ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_BGR24;
        desc->flags = desc->index == 0 ? 0 : V4L2_FMT_FLAG_EMULATED;
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* answer = static_cast<v4l2_frmsizeenum*>(arg);
        if (answer->index >= device.camera.sizes.size()) return Fail(EINVAL);
        const cv::Size size = device.camera.sizes[answer->index];
        answer->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        answer->discrete = {uint32_t(size.width), uint32_t(size.height)};
        return 0;
      }
      case VIDIOC_G_FMT:
      case VIDIOC_S_FMT: {
        auto* format = static_cast<v4l2_format*>(arg);
        if (request == VIDIOC_S_FMT) {
          if (device.bBusy || !owner) return Fail(EBUSY);
          if (device.camera.bRefuseFormat || format->fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24) return Fail(EINVAL);
          const cv::Size wanted(int(format->fmt.pix.width), int(format->fmt.pix.height));
          bool offered = false;
          for (const cv::Size& size : device.camera.sizes) offered = offered || size == wanted;
          open.size = offered ? wanted : device.camera.sizes.front();
        }
        format->fmt.pix.width = uint32_t(open.size.width);
        format->fmt.pix.height = uint32_t(open.size.height);
        format->fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        format->fmt.pix.bytesperline = uint32_t(open.size.width * 3);
        format->fmt.pix.sizeimage = uint32_t(open.size.area() * 3);
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* request = static_cast<v4l2_requestbuffers*>(arg);
        if (device.bBusy || !owner) return Fail(EBUSY);
        open.bStreaming = false;
        open.queued.clear();
        open.done.clear();
        open.buffers.clear();
        open.frameNumbers.clear();
        if (request->count == 0) {
          device.pStreamer = nullptr;
          return 0;
        }
        request->count = std::min<uint32_t>(request->count, 4);
        open.buffers.assign(request->count, std::vector<uint8_t>(size_t(open.size.area()) * 3));
        open.frameNumbers.assign(request->count, 0);
        device.pStreamer = &open;
        return 0;
      }
      case VIDIOC_QUERYBUF:
      case VIDIOC_QBUF:
      case VIDIOC_DQBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (request == VIDIOC_DQBUF) {
          if (device.nFailDequeues > 0) {
            --device.nFailDequeues;
            return Fail(device.nDequeueError);
          }
          Produce(open);
          if (open.done.empty()) return Fail(EAGAIN);
          buffer->index = open.done.front();
          open.done.pop_front();
          buffer->bytesused = uint32_t(open.buffers[buffer->index].size());
          buffer->sequence = uint32_t(open.frameNumbers[buffer->index]);
          buffer->flags = 0;
          return 0;
        }
        if (buffer->index >= open.buffers.size()) return Fail(EINVAL);
        if (request == VIDIOC_QUERYBUF) {
          buffer->length = uint32_t(open.buffers[buffer->index].size());
          buffer->m.offset = buffer->index << kOffsetShift;
          return 0;
        }
        if (device.nFailQueues > 0) {
          --device.nFailQueues;
          return Fail(EINVAL);
        }
        open.queued.push_back(buffer->index);
        return 0;
      }
      case VIDIOC_STREAMON:
        if (device.bBusy || !owner || open.buffers.empty()) return Fail(device.bBusy || !owner ? EBUSY : EINVAL);
        open.bStreaming = true;
        open.nextFrame = std::chrono::steady_clock::now() + device.camera.frameInterval;
        ++device.counters.streamOns;
        return 0;
      case VIDIOC_STREAMOFF:
        open.bStreaming = false;
        open.queued.clear();
        open.done.clear();
        return 0;
      default:
        return Fail(ENOTTY);
    }
  }

  std::mutex m_mutex;  // guards everything below
  CTempFolder m_folder;
  std::map<std::string, std::shared_ptr<SDevice>> m_devices;  // plugged in, by node path
  std::map<int, SOpen> m_open;                                // open descriptors
  std::map<std::string, SCounters> m_gone;                    // unplugged cameras' last counters
  int m_nextFd = 1000;
  CV4l2Context m_context{*this};
};

}  // namespace vidorra::test
