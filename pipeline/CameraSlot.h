#pragma once
// CCameraSlot: the current camera object, shared by the window thread, which replaces it, and
// the frame thread, which grabs from it. m_mutex guards m_pCamera and is held around every
// grab, so a camera is never closed, destroyed or replaced while a grab runs. The camera's
// own wait for a frame is bounded, so Take waits about a second at most.

#include <opencv2/core.hpp>

#include <memory>
#include <mutex>

#include "capture/WebcamCapture.h"

namespace vidorra {

class CCameraSlot {
 public:
  enum class GrabResult {
    kNoCamera,  // the slot is empty
    kNoFrame,   // the camera gave nothing (not opened, or no frame ever arrived)
    kFrame,     // a frame was scaled into the target
  };

  // Frame thread: grabs one frame and scales it bilinearly into target, which keeps its own
  // size (an empty target takes the frame's). target is untouched unless the result is kFrame;
  // then frameSize, when given, receives the camera frame's own size.
  GrabResult GrabScaled(cv::Mat& target, cv::Size* frameSize = nullptr);

  // Window thread: removes the camera and hands it over (null when there was none).
  std::unique_ptr<CWebcamCapture> Take();
  // Window thread: installs camera (which may have failed to open) in an empty slot; a camera
  // still in the slot is closed and destroyed first.
  void Put(std::unique_ptr<CWebcamCapture> camera);
  bool HasCamera() const;

 private:
  mutable std::mutex m_mutex;
  std::unique_ptr<CWebcamCapture> m_pCamera;
};

}  // namespace vidorra
