/*
 * Hands one detection at a time back and forth between two threads. Submit fills m_request and
 * wakes Run, which swaps the picture into m_working, searches it with m_mutex released, then posts
 * picture and faces together in m_result. The flags pass from requested to running to ready, and
 * Submit is refused until TakeResult clears the last one, so an untaken result is not overwritten.
 */
#include "effects/manager/FaceDetectionWorker.h"

#include <utility>

#include "diag/ThreadName.h"
#include "effects/manager/FaceTracker.h"

namespace vidorra {
namespace {

// The cascade's part of the classic detection, as a detector: the largest face only.
class CCascadeFaceDetector final : public IFaceDetector {
 public:
  explicit CCascadeFaceDetector(cv::Size workSize) : m_tracker(workSize.width, workSize.height) {}
  bool Load(const std::string& cascadeName) { return m_tracker.LoadCascade(cascadeName); }
  std::vector<FaceDetection> Detect(const cv::Mat& image) override {
    const cv::Rect face = m_tracker.FindFace(image);
    if (face.empty()) return {};
    FaceDetection detection;
    detection.box = cv::Rect2f(face);
    return {detection};
  }

 private:
  CFaceTracker m_tracker;
};

}  // namespace

CFaceDetectionWorker::CFaceDetectionWorker(int workWidth, int workHeight)
    : m_workSize(workWidth, workHeight) {}

CFaceDetectionWorker::~CFaceDetectionWorker() {
  {
    // Setting the flag under the lock keeps it from slipping in between Run's test of the
    // condition and its sleep, where the wake-up would be lost and join would hang.
    std::lock_guard lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool CFaceDetectionWorker::Start(const std::string& cascadeName) {
  if (m_thread.joinable()) return true;
  auto detector = std::make_unique<CCascadeFaceDetector>(m_workSize);
  if (!detector->Load(cascadeName)) return false;
  return Start(std::move(detector));
}

bool CFaceDetectionWorker::Start(std::unique_ptr<IFaceDetector> detector) {
  if (m_thread.joinable()) return true;
  if (!detector) return false;
  // Stored before the thread exists, so Run can use it without the lock.
  m_pDetector = std::move(detector);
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
  // Swapping hands the caller's old buffer back; Run's swaps pass it on to m_request, where copyTo
  // can reuse it.
  std::swap(result.image, m_result.image);
  result.face = m_result.face;
  std::swap(result.faces, m_result.faces);
  m_bResultReady = false;
  return true;
}

void CFaceDetectionWorker::Run() {
  SetThreadName("vidorra-faces");
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_bStop || m_bRequested; });
    // Stop wins over a request still pending.
    if (m_bStop) return;
    std::swap(m_working, m_request);
    m_bRequested = false;
    m_bRunning = true;
    lock.unlock();
    std::vector<FaceDetection> faces = m_pDetector->Detect(m_working);
    lock.lock();
    std::swap(m_result.image, m_working);
    // Reads the first face before the move below empties the vector; the conversion rounds, so x
    // 10.6 becomes 11.
    m_result.face = faces.empty() ? cv::Rect() : cv::Rect(faces.front().box);
    m_result.faces = std::move(faces);
    m_bRunning = false;
    m_bResultReady = true;
  }
}

}  // namespace vidorra
