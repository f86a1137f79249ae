#pragma once
// CCameraSwitcher: opens cameras on a thread of its own ("vidorra-opencam"), so neither the
// window nor the frame thread ever waits for a device (a camera's first picture can take
// seconds). A request takes the current camera out of the slot first (the frame thread goes on
// from its last picture meanwhile), opens the new one, waits for its first picture and only
// then puts it into the slot and makes the output image the camera's size. A camera that
// fails stays in the slot (a busy V4L2 camera is tried again, so pictures appear should it
// recover) and, when asked, the camera that was open before is opened again.
//
// Threads: Open, Stop and the getters belong to any thread (m_mutex guards the request and
// the current camera's description); the work runs on the switcher's thread, which is the
// only one that touches a camera before it is in the slot. News goes to IStudioEvents.

#include <opencv2/core.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vidorra {

class CCameraSlot;
class CLockedImage;
class CV4l2Context;
class ICaptureSource;
class IStudioEvents;

// Makes the source for a device index (tests); null, or no factory: the camera list's source.
using CameraSourceFactory = std::function<std::unique_ptr<ICaptureSource>(int deviceIndex)>;

inline constexpr const char* kCameraOpenFailedText = "Fail to open the webcam!";
inline constexpr const char* kCameraOccupiedText = "This webcam is occupied, please select another one";

class CCameraSwitcher {
 public:
  // All borrowed; they must outlive the switcher.
  CCameraSwitcher(CCameraSlot& slot, CLockedImage& output, IStudioEvents& events, const CV4l2Context& v4l2,
                  CameraSourceFactory makeSource = {});
  ~CCameraSwitcher();  // Stop, waiting without limit
  CCameraSwitcher(const CCameraSwitcher&) = delete;
  CCameraSwitcher& operator=(const CCameraSwitcher&) = delete;

  // Opens the camera at deviceIndex (a newer request replaces one that has not begun). When it
  // fails and fallbackIdentity names a camera present, that one is opened again.
  void Open(int deviceIndex, const std::string& fallbackIdentity = {});
  // True from Open until its news has been sent.
  bool IsBusy() const;
  // The camera lost for good is no longer the current one (called with the lost news).
  void ForgetCurrent();
  int GetCurrent() const;
  std::string GetCurrentIdentity() const;
  // The current camera's picture size; empty before any camera delivered.
  cv::Size GetFrameSize() const;
  // The size the next opens ask cameras for (empty: 640 × 480 when offered).
  void SetRequestedSize(cv::Size size);
  // The sizes the current camera offers, largest first; empty before any camera delivered.
  std::vector<cv::Size> GetOfferedSizes() const;

  // Ends the thread after the open it may be in; false when that takes longer than timeout
  // (the thread is then left to finish; the owner must not destroy what it borrows).
  bool Stop(std::chrono::milliseconds timeout);

 private:
  struct Request {
    int deviceIndex = -1;
    std::string fallbackIdentity;
  };
  void Run();
  // Opens one camera; true when it delivers.
  bool OpenOne(int deviceIndex);

  CCameraSlot& m_slot;
  CLockedImage& m_output;
  IStudioEvents& m_events;
  const CV4l2Context& m_v4l2;  // the camera list's devices
  const CameraSourceFactory m_makeSource;
  mutable std::mutex m_mutex;  // guards everything below but the thread
  std::condition_variable m_wake;
  std::optional<Request> m_request;
  bool m_bWorking = false;
  bool m_bStop = false;
  bool m_bDone = false;
  int m_nCurrent = -1;
  std::string m_strCurrentIdentity;
  cv::Size m_frameSize;
  cv::Size m_requestedSize;
  std::vector<cv::Size> m_offeredSizes;
  std::thread m_thread;
};

}  // namespace vidorra
