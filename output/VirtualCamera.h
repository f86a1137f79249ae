#pragma once
// CVirtualCamera: offers the program's output image to other programs as a PipeWire camera
// node, "Vidorra" (media.class "Video/Source", media.role "Camera"), at 20 frames a second in
// I420, YUY2 or BGRx, whichever the consumer takes. The node drives itself: while no consumer
// streams from it, nothing is copied or converted and a one-second timer only watches the
// picture size (a new size re-offers the node; a size change while a consumer streams is
// scaled to the size agreed with it).
//
// Threads: Start, Stop and the destructor belong to the owner's thread (the window thread).
// The frames are made on PipeWire's loop thread, which owns the node; it reads the picture
// only through CLockedImage::CopyTo, so the frame thread waits at most for one copy under
// that lock and never for PipeWire. The counters may be read from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vidorra {

class CLockedImage;

inline constexpr const char* kVirtualCameraNodeName = "Vidorra";
inline constexpr int kVirtualCameraFps = 20;
// A property of the node that lets the program's own camera list leave it out.
inline constexpr const char* kVirtualCameraMarkKey = "vidorra.output";

class CVirtualCamera {
 public:
  // picture is borrowed and must outlive the object.
  explicit CVirtualCamera(const CLockedImage& picture);
  ~CVirtualCamera();  // Stop
  CVirtualCamera(const CVirtualCamera&) = delete;
  CVirtualCamera& operator=(const CVirtualCamera&) = delete;

  // Connects to PipeWire and publishes the node. False, with one log line saying why, when
  // PipeWire cannot be reached; the program goes on without the node. True when running.
  bool Start();
  // Removes the node and disconnects (waits for the loop thread to end; never for a consumer).
  void Stop();
  bool IsRunning() const { return m_pNode != nullptr; }

  // Frames handed to consumers since Start; whether a consumer is streaming now.
  uint64_t GetFramesSent() const { return m_nFramesSent.load(); }
  bool IsStreaming() const { return m_bStreaming.load(); }

  struct SNode;  // the PipeWire objects (VirtualCamera.cpp)

 private:
  const CLockedImage& m_picture;
  std::unique_ptr<SNode> m_pNode;
  std::atomic<uint64_t> m_nFramesSent{0};
  std::atomic<bool> m_bStreaming{false};
};

}  // namespace vidorra
