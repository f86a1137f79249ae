#pragma once
// CFaceDetectionWorker runs a face detector on a thread of its own, so the frame thread never
// waits for it: the frame thread hands over a copy of the working image when it wants a
// detection and, on a later frame, takes the faces found in that image together with the image
// itself (the classic tracker builds its histogram from the picture the face was found in, the
// neural one follows the faces from that picture to the current one).
//
// Threads: Submit and TakeResult on the frame thread; the detection on the worker's thread.
// m_mutex guards the request, the result and the flags; the worker's detector and its image
// are the worker thread's alone between taking a request and posting its result.

#include <opencv2/core.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "effects/manager/FaceFinder.h"

namespace vidorra {

struct FaceDetectionResult {
  cv::Mat image;                     // the working image the detection ran on
  cv::Rect face;                     // the largest face found; empty for none
  std::vector<FaceDetection> faces;  // every face found, largest first
};

class CFaceDetectionWorker {
 public:
  // The working size the classic cascade detector is made for (Start with a cascade name).
  CFaceDetectionWorker(int workWidth, int workHeight);
  // Stops the thread, waiting for a detection that is running.
  ~CFaceDetectionWorker();
  CFaceDetectionWorker(const CFaceDetectionWorker&) = delete;
  CFaceDetectionWorker& operator=(const CFaceDetectionWorker&) = delete;

  // Loads the cascade (as CFaceTracker::LoadCascade) and starts the thread. False, and no
  // thread, when no cascade could be read.
  bool Start(const std::string& cascadeName);
  // Starts the thread with a detector of any kind (taken; null: false, no thread).
  bool Start(std::unique_ptr<IFaceDetector> detector);

  // Asks for a detection on a copy of frame. False (nothing copied) while a detection is asked
  // for, running, or waiting to be taken, or when the worker was not started.
  bool Submit(const cv::Mat& frame);
  // Moves a finished detection into result (its image buffer is reused); false when none is
  // ready.
  bool TakeResult(FaceDetectionResult& result);

 private:
  void Run();

  const cv::Size m_workSize;
  std::unique_ptr<IFaceDetector> m_pDetector;  // the worker thread's once started
  cv::Mat m_working;                           // the image being searched: the worker thread's
  std::mutex m_mutex;                          // guards the members below
  std::condition_variable m_wake;
  cv::Mat m_request;
  FaceDetectionResult m_result;
  bool m_bRequested = false;
  bool m_bRunning = false;
  bool m_bResultReady = false;
  bool m_bStop = false;
  std::thread m_thread;
};

}  // namespace vidorra
