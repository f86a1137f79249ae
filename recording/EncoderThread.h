#pragma once
// CEncoderThread: the thread of one recording. Each wake of the pace event it takes at most one
// sound slice out of the ring (only when more than a slice waits) and, when the pacing rule
// allows, one picture of the output image, scaled to the recording's size when the camera's
// size has changed, converted to I420; both go to the encoder, whose packets it writes. One
// log line per wake: "%d is %5.5f\n" (pictures so far, seconds since the first wake).
//
// Threads: the owner (the recording) calls Start, RequestStop and Join; the loop runs on the
// thread. Borrowed parts must outlive the thread. The encoder, its buffers and the stop flag
// are the thread's own. When a write fails (a full disk) the thread reports it once through
// IRecordingEvents, closes the file (keeping what was written) and ends.

#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "recording/MediaEncoder.h"

namespace vidorra {

class CAudioRing;
class CAutoResetEvent;
class CLockedImage;

// News of a recording, sent on the encoder thread; implementers queue it onto their thread.
class IRecordingEvents {
 public:
  virtual ~IRecordingEvents() = default;
  // The file could not be written any further; the recording has ended by itself.
  virtual void OnRecordingFailed(std::string reason) = 0;
};

struct EncoderThreadParts {
  CAutoResetEvent* paceEvent = nullptr;
  CLockedImage* output = nullptr;
  CAudioRing* ring = nullptr;
  IRecordingEvents* events = nullptr;  // may be null
};

class CEncoderThread {
 public:
  // encoder: opened and started on path with params.
  CEncoderThread(const EncoderThreadParts& parts, const EncoderParams& params, std::unique_ptr<IMediaEncoder> encoder);
  // Stops and joins.
  ~CEncoderThread();
  CEncoderThread(const CEncoderThread&) = delete;
  CEncoderThread& operator=(const CEncoderThread&) = delete;

  void Start();
  // Sets the stop flag and the pace event; the loop ends at its next wake.
  void RequestStop();
  // Waits for the thread to close the file and end.
  void Join();
  bool IsDone() const { return m_bDone.load(); }
  bool HasFailed() const { return m_bFailed.load(); }
  // Pictures and sound bytes handed to the encoder so far (any thread).
  int64_t GetPictureCount() const { return m_nPictures.load(); }
  int64_t GetSoundBytes() const { return m_nSoundBytes.load(); }

 private:
  void Run();
  bool TakeSound();
  bool HandOverPicture();
  void Fail(const std::string& reason);

  const EncoderThreadParts m_parts;
  const EncoderParams m_params;
  std::unique_ptr<IMediaEncoder> m_pEncoder;
  // Encoder thread only.
  std::vector<uint8_t> m_picture;
  std::vector<uint8_t> m_slice;
  std::vector<uint8_t> m_videoPacket;
  std::vector<uint8_t> m_audioPacket;
  cv::Mat m_frame;
  cv::Mat m_scaled;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bDone{false};
  std::atomic<bool> m_bFailed{false};
  std::atomic<int64_t> m_nPictures{0};
  std::atomic<int64_t> m_nSoundBytes{0};
  std::thread m_thread;
};

}  // namespace vidorra
