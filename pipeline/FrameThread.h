#pragma once
// CFrameThread: the frame thread. Each wake of the frame event runs one pass: grab a camera
// frame and scale it to the working size, let the effect manager draw onto a copy (the
// working image), hand the working image to the preview, and scale the manager's picture
// before the selection frame into the output image (so recordings and snapshots never show the
// selection frame) at the size of the camera's frames. With no camera, or a camera that gives nothing, the pass starts again
// from the last camera picture (black at first), so effects are never drawn twice over.
//
// Threads: Start, RequestStop, WaitDone and the destructor belong to the owner's thread; the
// pass runs on the thread itself. The stop flag is tested before each wait, so a stop request
// made while the thread waits runs exactly one more pass.

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "effects/manager/EffectManager.h"
#include "pipeline/FramePass.h"
#include "frame/LockedImage.h"

namespace vidorra {

class CAutoResetEvent;
class CCameraSlot;

// The output size without a camera (the working size is the effect manager's).
inline constexpr int kDefaultOutputWidth = 320;
inline constexpr int kDefaultOutputHeight = 240;

// Receives the working image once per pass, on the frame thread.
class IPreviewSink {
 public:
  virtual ~IPreviewSink() = default;
  virtual void ShowPreview(const cv::Mat& workImage) = 0;
};

// What a pass works on; all borrowed, and all must outlive the thread. manager and preview
// may be null (no effects, no preview).
struct FrameThreadParts {
  CAutoResetEvent* frameEvent = nullptr;
  CCameraSlot* camera = nullptr;
  CEffectManager* manager = nullptr;
  IPreviewSink* preview = nullptr;
  CLockedImage* output = nullptr;
};

class CFrameThread {
 public:
  explicit CFrameThread(const FrameThreadParts& parts);
  // Joins a finished thread. A thread still running is stopped and waited for without limit;
  // an owner that cannot wait ends the process instead of destroying the parts.
  ~CFrameThread();
  CFrameThread(const CFrameThread&) = delete;
  CFrameThread& operator=(const CFrameThread&) = delete;

  void Start();
  // Sets the stop flag and the frame event.
  void RequestStop();
  // Waits at most timeout for the thread to leave its loop; true (and joined) when it has.
  bool WaitDone(std::chrono::milliseconds timeout);
  bool IsDone() const { return m_bDone.load(); }
  // Passes completed so far (any thread).
  uint64_t GetPassCount() const { return m_nPasses.load(); }
  // The camera picture at the working size, before any effect, as the last pass that was asked
  // for it kept it: each call asks the next pass for a fresh copy (so the frame thread copies
  // only while someone reads, a few times a second). False until a pass has kept one. Any
  // thread.
  bool CopyCameraPicture(cv::Mat& out);

 private:
  void Run();
  void RunPass();

  const FrameThreadParts m_parts;
  CFramePass m_pass;  // frame thread only
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bDone{false};
  std::atomic<uint64_t> m_nPasses{0};
  std::atomic<bool> m_bCameraPictureWanted{false};
  CLockedImage m_cameraPicture;  // written by passes that were asked for it
  std::mutex m_doneMutex;  // guards nothing but the wait on m_doneCondition
  std::condition_variable m_doneCondition;
  std::thread m_thread;
};

}  // namespace vidorra
