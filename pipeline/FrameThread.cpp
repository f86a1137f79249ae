#include "pipeline/FrameThread.h"

#include <exception>

#include "diag/Log.h"
#include "diag/StartupTimeline.h"
#include "diag/ThreadName.h"
#include "effects/manager/EffectManager.h"
#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "pipeline/CameraSlot.h"
#include "pipeline/FramePass.h"

namespace vidorra {

CFrameThread::CFrameThread(const FrameThreadParts& parts)
    : m_parts(parts), m_pass(cv::Size(kWorkingWidth, kWorkingHeight)) {}

CFrameThread::~CFrameThread() {
  if (!m_thread.joinable()) return;
  RequestStop();
  m_thread.join();
}

void CFrameThread::Start() {
  if (m_thread.joinable()) return;
  m_bDone = false;
  m_thread = std::thread([this] { Run(); });
}

void CFrameThread::RequestStop() {
  m_bStop = true;
  if (m_parts.frameEvent != nullptr) m_parts.frameEvent->Set();
}

bool CFrameThread::WaitDone(std::chrono::milliseconds timeout) {
  if (!m_thread.joinable()) return m_bDone.load();
  {
    std::unique_lock<std::mutex> lock(m_doneMutex);
    if (!m_doneCondition.wait_for(lock, timeout, [this] { return m_bDone.load(); })) return false;
  }
  m_thread.join();
  return true;
}

void CFrameThread::Run() {
  SetThreadName("vidorra-frame");
  while (!m_bStop) {
    m_parts.frameEvent->Wait();
    RunPass();
  }
  {
    std::lock_guard<std::mutex> lock(m_doneMutex);
    m_bDone = true;
  }
  m_doneCondition.notify_all();
}

bool CFrameThread::CopyCameraPicture(cv::Mat& out) {
  m_bCameraPictureWanted = true;
  return m_cameraPicture.CopyTo(out);
}

void CFrameThread::RunPass() {
  try {
    // The output image has the size of the camera's frames, also of frames that begin to
    // come (or change size) after the window opened the camera; without a frame it keeps its.
    cv::Size cameraSize;
    if (m_parts.camera != nullptr) m_parts.camera->GrabScaled(m_pass.CameraPicture(), &cameraSize);
    if (m_bCameraPictureWanted.exchange(false)) {
      m_cameraPicture.WriteScaled(m_pass.CameraPicture(), m_pass.CameraPicture().size());
    }
    const cv::Mat& picture = m_pass.Draw(m_parts.manager);
    if (m_parts.preview != nullptr) {
      m_parts.preview->ShowPreview(m_pass.WorkImage());
      if (!cameraSize.empty()) NoteCameraPictureHandedOver();
    }
    if (m_parts.output != nullptr) m_parts.output->WriteScaled(picture, cameraSize);
  } catch (const std::exception& e) {
    // Keep the loop alive: the next tick tries again with the next frame.
    LogLine("frame pass failed: %s\n", e.what());
  }
  ++m_nPasses;
}

}  // namespace vidorra
