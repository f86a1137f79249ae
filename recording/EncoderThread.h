#pragma once
// CEncoderThread: the thread of one recording. Each wake of the pace event it takes out of the
// ring every sound slice that is due (only when more than a slice waits, and only while the
// sound handed over does not run ahead of the elapsed time), so the ring never fills while the
// thread runs; and, when a picture period has begun (Pacing.h), one picture of the output
// image, scaled to the recording's size when the camera's size differs, converted to I420.
// Periods that passed while a picture was being encoded (a camera too large for this machine)
// or while wakes were late repeat the last picture in the file, so the file lasts as long as
// the time recorded; when pictures are repeated often (a quarter of a second's pictures) the
// owner is told once. A Stop that finds a period begun hands over one last picture, so the
// file reaches the Stop. With verboseLog, one log line per wake: "%d is %5.5f\n" (picture
// periods so far, seconds since the first wake).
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

// News of a recording, sent on the encoder thread or the sound capture thread; implementers
// queue it onto their own thread. Each comes at most once per recording.
class IRecordingEvents {
 public:
  virtual ~IRecordingEvents() = default;
  // The file could not be written any further; the recording has ended by itself (encoder
  // thread).
  virtual void OnRecordingFailed(std::string reason) = 0;
  // The encoder cannot keep up with the frame rate: the file repeats pictures to keep its
  // length (encoder thread). A status such as "pictures are being repeated" fits.
  virtual void OnPicturesRepeated() {}
  // The sound device failed during the recording; the rest of it has silence. problem says
  // why in a sentence, as CRecording::GetSoundProblem does (sound capture thread).
  virtual void OnSoundProblem(std::string /*problem*/) {}
};

// Pictures repeated within one second of recording at which the owner is told (a quarter of
// them at 20 frames per second).
inline constexpr int kRepeatedPicturesNews = 5;

struct EncoderThreadParts {
  CAutoResetEvent* paceEvent = nullptr;
  CLockedImage* output = nullptr;
  CAudioRing* ring = nullptr;
  IRecordingEvents* events = nullptr;  // may be null
  bool verboseLog = false;             // one log line per wake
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
  // Picture periods that repeat the picture before them (any thread).
  int64_t GetRepeatedPictures() const { return m_nRepeated.load(); }

 private:
  enum class ETake { Taken, Waiting, Failed };
  void Run();
  ETake TakeSound();
  // Lets count missed periods repeat the last picture; tells the owner once when many do.
  void RepeatPictures(long long count, double elapsed);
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
  std::atomic<int64_t> m_nRepeated{0};
  // Encoder thread only: repeats in the current second of recording, and whether the owner
  // was told.
  long long m_nSecond = -1;
  int m_nRepeatedThisSecond = 0;
  bool m_bToldRepeats = false;
  std::thread m_thread;
};

}  // namespace vidorra
