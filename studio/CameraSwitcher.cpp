/*
 * Runs camera opens one at a time on a worker thread fed by a single request slot, not a queue.
 * Open stores the request and wakes the worker, which closes the old camera, opens the new one,
 * waits for its first picture, publishes it and sends the news. One mutex guards the request and
 * the description of the current camera, and it is released during device work and event calls.
 * One condition variable serves both directions: it wakes the worker and tells Stop that the
 * worker has ended.
 */
#include "studio/CameraSwitcher.h"

#include <memory>

#include "capture/CaptureSource.h"
#include "capture/WebcamCapture.h"
#include "diag/Log.h"
#include "diag/StartupTimeline.h"
#include "diag/ThreadName.h"
#include "frame/LockedImage.h"
#include "pipeline/CameraSlot.h"
#include "studio/StudioEvents.h"

namespace vidorra {

CCameraSwitcher::CCameraSwitcher(CCameraSlot& slot, CLockedImage& output, IStudioEvents& events,
                                 const CV4l2Context& v4l2, CameraSourceFactory makeSource)
    : m_slot(slot), m_output(output), m_events(events), m_v4l2(v4l2), m_makeSource(std::move(makeSource)) {
  // Started in the body, when the members that Run uses have been initialised.
  m_thread = std::thread([this] { Run(); });
}

// After a Stop that succeeded the thread is already joined and this does nothing more; after one
// that timed out, the join here waits for the open to end.
CCameraSwitcher::~CCameraSwitcher() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CCameraSwitcher::Open(int deviceIndex, const std::string& fallbackIdentity) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_request = Request{deviceIndex, fallbackIdentity};
    // Set under the same lock as the request, so IsBusy cannot miss a request that is waiting for
    // the worker.
    m_bWorking = true;
  }
  m_wake.notify_all();
}

bool CCameraSwitcher::IsBusy() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bWorking;
}

void CCameraSwitcher::ForgetCurrent() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nCurrent = -1;
  m_strCurrentIdentity.clear();
}

int CCameraSwitcher::GetCurrent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nCurrent;
}

std::string CCameraSwitcher::GetCurrentIdentity() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strCurrentIdentity;
}

cv::Size CCameraSwitcher::GetFrameSize() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frameSize;
}

void CCameraSwitcher::SetRequestedSize(cv::Size size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requestedSize = size;
}

std::vector<cv::Size> CCameraSwitcher::GetOfferedSizes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_offeredSizes;
}

bool CCameraSwitcher::Stop(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_bStop = true;
  // Drops a request that has not begun; an open already running is not interrupted, only waited
  // for. Since m_bDone stays set, a further call returns true at once.
  m_request.reset();
  m_wake.notify_all();
  if (!m_wake.wait_for(lock, timeout, [this] { return m_bDone; })) return false;
  lock.unlock();
  if (m_thread.joinable()) m_thread.join();
  return true;
}

void CCameraSwitcher::Run() {
  SetThreadName("vidorra-opencam");
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_bStop || m_request.has_value(); });
    if (m_bStop) break;
    const Request request = *m_request;
    m_request.reset();
    // OpenOne locks m_mutex itself, so holding it here would deadlock, and the getters would have
    // to wait for the device.
    lock.unlock();
    if (!OpenOne(request.deviceIndex) && !request.fallbackIdentity.empty()) {
      // The identity is turned into an index only now, after the failure; a negative result means
      // no such camera is present. The fallback gets one try and sends its own news.
      const int before = FindWebcamByIdentity(request.fallbackIdentity, m_v4l2);
      if (before >= 0) OpenOne(before);
    }
    lock.lock();
    // A request that arrived during the open keeps the busy state up without a gap until it has
    // been served too.
    if (!m_request) m_bWorking = false;
  }
  m_bDone = true;
  m_wake.notify_all();
}

bool CCameraSwitcher::OpenOne(int deviceIndex) {
  // The old camera goes first, whatever becomes of the new one (it may be the same device);
  // Take waits while a grab runs. The frame thread goes on from its last picture.
  std::unique_ptr<CWebcamCapture> previous = m_slot.Take();
  if (previous) previous->Close();
  previous.reset();

  auto camera = std::make_unique<CWebcamCapture>();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    camera->SetRequestedSize(m_requestedSize);
  }
  // Called on the frame thread, which grabs from the camera once it is in the slot.
  camera->SetLostCallback([this](const std::string& reason) {
    ForgetCurrent();
    m_events.OnCameraLost(reason);
  });
  std::unique_ptr<ICaptureSource> source = m_makeSource ? m_makeSource(deviceIndex) : nullptr;
  // Without a factory, or when it returns null, the camera opens the device by its index.
  if (!(source ? camera->Open(std::move(source)) : camera->Open(deviceIndex, m_v4l2))) {
    const std::string why = camera->GetOpenProblem();
    LogLine("camera %d cannot be opened: %s\n", deviceIndex, why.c_str());
    m_slot.Put(std::move(camera));
    m_events.OnCameraOpenFailed(deviceIndex, why.empty() ? std::string(kCameraOpenFailedText)
                                                         : std::string(kCameraOpenFailedText) + "\n" + why);
    return false;
  }
  NoteStartupStep("camera opened");
  // The camera is this thread's alone until it goes into the slot: the first picture, which
  // can take seconds, is waited for here and never on the frame thread.
  const cv::Mat* first = camera->GrabFrame();
  if (first == nullptr) {
    m_slot.Put(std::move(camera));
    m_events.OnCameraOpenFailed(deviceIndex, kCameraOccupiedText);
    return false;
  }
  NoteStartupStep("camera's first picture grabbed");
  // Each dimension falls back by itself: a camera reporting 0 × 0 whose first picture has 640
  // columns and 480 rows gives 640 × 480.
  const cv::Size size(camera->GetWidth() > 0 ? camera->GetWidth() : first->cols,
                      camera->GetHeight() > 0 ? camera->GetHeight() : first->rows);
  const std::string identity = GetWebcamIdentity(deviceIndex, m_v4l2);
  std::vector<cv::Size> offered = camera->GetOfferedSizes();
  // The output gets its new size before the camera enters the slot, so it is ready when the frame
  // thread starts grabbing.
  m_output.Reset(size);
  m_slot.Put(std::move(camera));
  {
    // Published before the news and unlocked again, so a handler of OnCameraOpened can call the
    // getters and sees the new camera.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nCurrent = deviceIndex;
    m_strCurrentIdentity = identity;
    m_frameSize = size;
    m_offeredSizes = std::move(offered);
  }
  m_events.OnCameraOpened(deviceIndex, size);
  return true;
}

}  // namespace vidorra
