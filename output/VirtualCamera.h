#pragma once
// CVirtualCamera: offers the program's output image to other programs as a PipeWire camera
// node, "Vidorra" (media.class "Video/Source", media.role "Camera"), at 20 frames a second in
// I420, YUY2 or BGRx, whichever the consumer takes (one fixed format per EnumFormat param, the
// only form browsers accept). The node drives itself: while no consumer
// streams from it, nothing is copied or converted and a one-second timer only watches the
// picture size (a new size re-offers the node; a size change while a consumer streams is
// scaled to the size agreed with it).
//
// Threads: Start, Stop and the destructor belong to the owner's thread (the window thread).
// The frames are made on PipeWire's loop thread, which owns the node; it reads the picture
// only through CLockedImage::CopyTo, so the frame thread waits at most for one copy under
// that lock and never for PipeWire. The counters, the state and the problem may be read from
// any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "capture/PipeWireSource.h"

namespace vidorra {

class CLockedImage;

inline constexpr const char* kVirtualCameraNodeName = kOwnCameraNodeName;
inline constexpr int kVirtualCameraFps = 20;

// What the node really does: what a menu tick and a status line show.
enum class EVirtualCameraState {
  kStopped,    // never started, or stopped by the owner
  kOffered,    // the node is in the PipeWire graph, no consumer streams
  kStreaming,  // a consumer takes frames
  kFailed,     // not offered: PipeWire could not be reached, or the node or connection failed
};

// News of state changes. Called on PipeWire's loop thread (a failure or a consumer coming or
// going) or on the owner's thread inside Start and Stop; an implementation only queues the
// news to its own thread and must not call back into the camera.
class IVirtualCameraEvents {
 public:
  virtual ~IVirtualCameraEvents() = default;
  // problem: why the node is not offered (kFailed), else empty.
  virtual void OnVirtualCameraState(EVirtualCameraState state, const std::string& problem) = 0;
};

class CVirtualCamera {
 public:
  // picture is borrowed and must outlive the object.
  explicit CVirtualCamera(const CLockedImage& picture);
  ~CVirtualCamera();  // Stop
  CVirtualCamera(const CVirtualCamera&) = delete;
  CVirtualCamera& operator=(const CVirtualCamera&) = delete;

  // events (may be null) is borrowed and must outlive the object; owner's thread, while
  // stopped.
  void SetEvents(IVirtualCameraEvents* events) { m_pEvents = events; }

  // Connects to PipeWire and publishes the node. False, with one log line saying why, when
  // PipeWire cannot be reached; the program goes on without the node (state kFailed,
  // GetProblem says why). True when the node is offered. A failed node is started again.
  bool Start();
  // Removes the node and disconnects (waits for the loop thread to end; never for a consumer).
  void Stop();
  // Whether the node is offered now (kOffered or kStreaming): false again once PipeWire has
  // gone away or the node failed.
  bool IsRunning() const;
  EVirtualCameraState GetState() const { return m_state.load(); }
  // Why the node is not offered after a failure (a short sentence without a full stop), else
  // empty.
  std::string GetProblem() const;

  // Frames handed to consumers since Start; whether a consumer is streaming now.
  uint64_t GetFramesSent() const { return m_nFramesSent.load(); }
  bool IsStreaming() const { return m_bStreaming.load(); }

  struct SNode;  // the PipeWire objects (VirtualCamera.cpp)

 private:
  // Records a new state and tells the listener (any of the threads above).
  void Report(EVirtualCameraState state, const std::string& problem);

  const CLockedImage& m_picture;
  IVirtualCameraEvents* m_pEvents = nullptr;
  std::unique_ptr<SNode> m_pNode;
  std::atomic<uint64_t> m_nFramesSent{0};
  std::atomic<bool> m_bStreaming{false};
  std::atomic<EVirtualCameraState> m_state{EVirtualCameraState::kStopped};
  mutable std::mutex m_problemLock;  // guards m_strProblem
  std::string m_strProblem;
};

}  // namespace vidorra
