/*
 * Hands one camera between threads by moving its unique_ptr under a mutex, so that a grab and a
 * replacement exclude each other.
 */
#include "pipeline/CameraSlot.h"

#include "frame/ScaleFrame.h"

namespace vidorra {

CCameraSlot::GrabResult CCameraSlot::GrabScaled(cv::Mat& target, cv::Size* frameSize) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_pCamera) return GrabResult::kNoCamera;
  const cv::Mat* frame = m_pCamera->GrabFrame();
  if (frame == nullptr || frame->empty() || frame->type() != CV_8UC3) return GrabResult::kNoFrame;
  try {
    // Still under the lock, because frame points to a picture obtained from the camera, which Take
    // or Put could otherwise remove meanwhile.
    ScaleFrame(*frame, target, target.empty() ? frame->size() : target.size());
  } catch (const cv::Exception&) {
    return GrabResult::kNoFrame;
  }
  if (frameSize != nullptr) *frameSize = frame->size();
  return GrabResult::kFrame;
}

std::unique_ptr<CWebcamCapture> CCameraSlot::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The move leaves m_pCamera null, so the next GrabScaled returns kNoCamera.
  return std::move(m_pCamera);
}

void CCameraSlot::Put(std::unique_ptr<CWebcamCapture> camera) {
  std::unique_ptr<CWebcamCapture> previous;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    previous = std::move(m_pCamera);
    m_pCamera = std::move(camera);
  }
  if (previous) previous->Close();  // outside the lock: the frame thread no longer sees it
}

bool CCameraSlot::HasCamera() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pCamera != nullptr;
}

}  // namespace vidorra
