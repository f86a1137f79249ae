#pragma once
// IStudioEvents: the news a running studio sends up to its owner (the window, the headless
// runner, a test). A call may come on any thread, mostly one of the studio's own (frame,
// camera, encoder, sound, PipeWire): an owner with a thread of its own (the window's GUI
// thread) only queues the call there. Everything travels by value.

#include <opencv2/core.hpp>

#include <string>

namespace vidorra {

class IStudioEvents {
 public:
  virtual ~IStudioEvents() = default;
  // A camera asked for by OpenCamera delivers pictures of frameSize; it is the current one.
  virtual void OnCameraOpened(int deviceIndex, cv::Size frameSize) = 0;
  // The camera asked for could not be opened or gives no picture: message is what the user is
  // told ("Fail to open the webcam!", with the reason on a second line when one is known).
  virtual void OnCameraOpenFailed(int deviceIndex, std::string message) = 0;
  // The current camera was lost for good (unplugged, its file removed); the picture stays.
  virtual void OnCameraLost(std::string reason) = 0;
  // A play-once effect reached its end; the selection changed (the owner reads it).
  virtual void OnEffectFinished(std::string effectName) = 0;
  virtual void OnEffectSelectionChanged() = 0;
  // The recording stopped by itself: its file could not be written any further (reason).
  virtual void OnRecordingFailed(std::string reason) = 0;
  // The encoder cannot keep up: pictures are being repeated so the file keeps its length.
  virtual void OnPicturesRepeated() = 0;
  // The running recording's sound failed: from now on it records silence (problem says why).
  virtual void OnSoundProblem(std::string problem) = 0;
  // Sharing as a camera started or stopped; problem says why it is asked for and not running.
  virtual void OnSharingChanged(bool sharing, std::string problem) = 0;
};

}  // namespace vidorra
