#include "effects/manager/FaceDetectionWorker.h"

#include <utility>

#include "effects/manager/FaceTracker.h"

namespace vidorra {

CFaceDetectionWorker::CFaceDetectionWorker(int workWidth, int workHeight)
    : m_pDetector(std::make_unique<CFaceTracker>(workWidth, workHeight)) {}

CFaceDetectionWorker::~CFaceDetectionWorker() {
  {
    std::lock_guard lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool CFaceDetectionWorker::Start(const std::string& cascadeName) {
  if (m_thread.joinable()) return true;
  if (!m_pDetector->LoadCascade(cascadeName)) return false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

bool CFaceDetectionWorker::Submit(const cv::Mat& frame) {
  std::lock_guard lock(m_mutex);
  if (!m_thread.joinable() || m_bRequested || m_bRunning || m_bResultReady) return false;
  try {
    frame.copyTo(m_request);  // reuses the buffer once it has the working size
  } catch (const cv::Exception&) {
    return false;
  }
  m_bRequested = true;
  m_wake.notify_one();
  return true;
}

bool CFaceDetectionWorker::TakeResult(FaceDetectionResult& result) {
  std::lock_guard lock(m_mutex);
  if (!m_bResultReady) return false;
  std::swap(result.image, m_result.image);
  result.face = m_result.face;
  m_bResultReady = false;
  return true;
}

void CFaceDetectionWorker::Run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_bStop || m_bRequested; });
    if (m_bStop) return;
    std::swap(m_working, m_request);
    m_bRequested = false;
    m_bRunning = true;
    lock.unlock();
    const cv::Rect face = m_pDetector->FindFace(m_working);
    lock.lock();
    std::swap(m_result.image, m_working);
    m_result.face = face;
    m_bRunning = false;
    m_bResultReady = true;
  }
}

}  // namespace vidorra
