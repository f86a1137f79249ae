#pragma once
// CV4l2Source: a V4L2 video-capture device read through libv4l2, which converts whatever the
// camera sends (YUYV, MJPEG ...) to BGR24. Streams with mmap buffers (read() on devices that
// cannot stream) from Open to Close; ReadFrame hands out the newest buffered frame. Every call
// to the device goes through IV4l2Calls (capture/V4l2Calls.h).
//
// Faults: a camera that another program holds is tried again about once a second, with a
// quiet probe first (libv4l2 would print a line for each refused attempt). A stream error
// (EIO, EPIPE, a buffer that cannot be queued again) restarts the stream once; a second one
// before the next good frame, or an unplugged camera (ENODEV), loses the source: its
// descriptor is closed and LostReason says why. A camera that stops delivering without an
// error has its stream restarted after kStallTimeoutsBeforeRestart timed-out reads.
//
// Threads: one thread at a time, as ICaptureSource says.

#include "capture/CaptureSource.h"
#include "capture/V4l2Calls.h"
#include "capture/V4l2Context.h"

#include <linux/videodev2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vidorra {

// A busy camera is tried again at most this often.
inline constexpr std::chrono::milliseconds kBusyRetryInterval(1000);
// Timed-out reads in a row after which a silent stream is restarted.
inline constexpr int kStallTimeoutsBeforeRestart = 3;

// The nodes of dir named "video" followed by a number ("/dev/video0", ...), in numeric order.
std::vector<std::string> ListVideoNodes(const std::string& dir);
// True when the node captures video: V4L2_CAP_VIDEO_CAPTURE among the node's own
// capabilities (device_caps when V4L2_CAP_DEVICE_CAPS says they are valid).
bool IsVideoCaptureNode(const v4l2_capability& cap);
// The card name, or "" when the driver gives none.
std::string CardName(const v4l2_capability& cap);
// The bus of a node, or "" when the driver gives none.
std::string BusInfo(const v4l2_capability& cap);
// The V4L2 capture devices of v4l2's device folder, in node order, named by their
// card name (the node's path when the card name is empty). Devices that share a card name are
// told apart by their bus, or by their node when the bus is shared too (a laptop's colour and
// infrared cameras). Nodes that cannot be opened or queried, and the program's own output
// nodes (CV4l2Context::MarkOwnOutputNode), are left out.
std::vector<SCaptureSourceInfo> EnumerateV4l2Devices(const CV4l2Context& v4l2 = SystemV4l2Context());
// One line for each video node that exists but cannot be opened for lack of permission,
// naming the node and what would help ("/dev/video0: no permission to open it; ...").
std::vector<std::string> DescribeInaccessibleV4l2Nodes(const CV4l2Context& v4l2 = SystemV4l2Context());

// Adds the sizes one VIDIOC_ENUM_FRAMESIZES answer offers. A discrete size is added as it is;
// a range adds only its kPreferredCaptureWidth-wide size (height nearest 480) when it has one.
void AppendFrameSizes(const v4l2_frmsizeenum& answer, std::vector<cv::Size>& sizes);
// The capture size: requested when given and offered; else kPreferredCaptureWidth ×
// kPreferredCaptureHeight when offered, else the last kPreferredCaptureWidth-wide size in
// enumeration order, else the device's current size.
cv::Size ChooseCaptureSize(const std::vector<cv::Size>& sizesInEnumerationOrder, cv::Size current,
                           cv::Size requested = {});
// Copies a BGR24 buffer (rows bytesPerLine apart) into frame (CV_8UC3, its own size). When the
// buffer holds less than the frame needs, or its rows are narrower than the frame's, frame is
// left untouched and the result is false; bytes beyond the frame are ignored.
bool CopyBgr24Buffer(const void* data, size_t bytes, size_t bytesPerLine, cv::Mat& frame);

class CV4l2Source final : public ICaptureSource {
 public:
  // calls: borrowed; the system's (SystemV4l2Calls) when not given.
  explicit CV4l2Source(std::string devicePath, IV4l2Calls* calls = nullptr);
  ~CV4l2Source() override;
  CV4l2Source(const CV4l2Source&) = delete;
  CV4l2Source& operator=(const CV4l2Source&) = delete;

  // Fails when the node cannot be opened, is no capture device, or cannot deliver BGR24.
  // A device that another program holds (EBUSY) opens without streaming; ReadFrame then
  // tries to start it again and gives nothing until it succeeds.
  bool Open() override;
  void Close() override;
  cv::Size GetFrameSize() const override { return m_size; }
  // Waits (poll) at most timeout for a buffer, takes every finished buffer and copies the
  // newest complete one; when all buffers were full (frames were dropped meanwhile) it
  // waits up to a quarter second more for a fresh one. Returns at once when the device is
  // busy, gone or in error.
  bool ReadFrame(cv::Mat& frame, std::chrono::milliseconds timeout) override;
  std::string LostReason() const override { return m_strLostReason; }
  // Why Open failed: the node is missing, not permitted, busy, no capture device, or offers
  // no usable format.
  std::string OpenProblem() const override { return m_strOpenProblem; }
  void SetRequestedSize(cv::Size size) override { m_requestedSize = size; }
  // The device's native sizes (a stepwise range gives its 640-wide size), or the open size.
  std::vector<cv::Size> GetOfferedSizes() const override;

 private:
  enum class EStart { Started, Busy, Failed };
  // Sets BGR24 at m_size (then m_size is the driver's answer), maps and queues the buffers
  // and starts the stream.
  EStart StartStreaming();
  void StopStreaming();
  bool Requeue(uint32_t index);
  // Dequeues every finished buffer (nTaken of them) and copies the newest good one.
  bool ReadStreamed(cv::Mat& frame, bool& bError, size_t& nTaken);
  bool ReadWithRead(cv::Mat& frame, bool& bError);
  bool ReadFrameOnce(cv::Mat& frame, std::chrono::milliseconds timeout);
  void NoteError(int error);
  int Ioctl(unsigned long request, void* arg);
  // A busy camera: true when a quiet probe finds it free (or cannot tell) and starting the
  // stream is worth a try; not more than once per kBusyRetryInterval.
  bool BusyCameraMayBeFree();
  // After a stream error or a stall: stops and starts the stream again.
  void RestartStreaming();
  // Gives the device up for good (descriptor closed, frame size kept for the last picture).
  void Lose(std::string reason);

  struct SBuffer {
    void* pStart = nullptr;
    size_t nLength = 0;
  };

  IV4l2Calls& m_calls;
  std::string m_strPath;
  int m_nFd = -1;
  bool m_bReadIo = false;     // the device has no streaming I/O: frames come through read()
  bool m_bStreaming = false;  // format set, buffers queued (or read buffer ready), stream on
  bool m_bGone = false;       // the device went away (ENODEV): no more waiting on it
  bool m_bQueueBroken = false;  // a buffer could not be queued again
  std::string m_strLostReason;
  std::string m_strOpenProblem;
  int m_nLastError = 0;  // errno of the last failed call (NoteError)
  std::chrono::steady_clock::time_point m_nextBusyRetry{};
  int m_nRestarts = 0;         // stream restarts since the last good frame
  int m_nTimeouts = 0;         // timed-out reads in a row
  cv::Size m_size;
  cv::Size m_requestedSize;
  std::vector<cv::Size> m_offeredSizes;  // at Open, SortedDistinctSizes
  size_t m_nBytesPerLine = 0;
  std::vector<SBuffer> m_buffers;       // mmap buffers, by V4L2 buffer index
  std::vector<uint8_t> m_readBuffer;    // one frame for read() I/O
};

}  // namespace vidorra
