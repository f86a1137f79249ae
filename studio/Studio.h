#pragma once
// CStudio: a running Vidorra without its window. It owns and wires the camera slot and the
// camera switching, the effect manager, the frame thread, the output image (what recordings,
// snapshots and the shared camera take), the recording with its sound, the shared camera
// outputs and the clock that drives them all. The window, the headless runner and the
// benchmarks each make one; commands go down through the calls below and news comes up through
// IStudioEvents.
//
// Threads: every call belongs to the owner's thread unless it says otherwise. The studio's own
// threads: "vidorra-clock" (the 10 ms heartbeat: frame ticks every 50 ms, the encoder's pace,
// the recording's seconds), "vidorra-frame" (the frame pass), "vidorra-opencam"
// (opening cameras), and those of the recording (whose sound thread writes the ring itself),
// the face finder and the outputs.
// m_recordingMutex guards m_recording and the recording's clock between the owner and the
// clock thread.

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/V4l2Context.h"
#include "capture/WebcamList.h"
#include "effects/EffectClock.h"
#include "effects/EffectEvents.h"
#include "effects/manager/FaceFinder.h"
#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "pipeline/CameraSlot.h"
#include "recording/Recording.h"
#include "studio/CameraSwitcher.h"

namespace vidorra {

class CEffectManager;
class CFrameThread;
class CSharedCamera;
class CStudioClock;
class IPreviewSink;
class IStudioEvents;

// The output size before any camera delivered.
inline constexpr int kStudioDefaultWidth = 320;
inline constexpr int kStudioDefaultHeight = 240;
// Frame ticks come every kFrameTickEvery clock ticks (50 ms: 20 pictures a second).
inline constexpr int kFrameTickEvery = 5;

struct StudioOptions {
  std::string exeDir;                   // where the settings file and the data files are
  std::string cascadePath;              // the face cascade; empty: the default name
  SoundDeviceFactory makeSoundDevice;   // empty: the system's default microphone
  IPreviewSink* preview = nullptr;      // borrowed; told each working image on the frame thread
  CameraSourceFactory makeCameraSource;  // empty: the camera list's sources
  IV4l2Calls* v4l2Calls = nullptr;       // borrowed; how V4L2 devices are reached (null: the system's)
  // The face finder; the default one defers to the settings file's choice.
  FaceFinderKind faceFinder = kDefaultFaceFinder;
  // Face detection on a thread of its own (the live program); false: inside the frame pass.
  bool detectFacesInBackground = true;
};

class CStudio final : public IEffectEvents, public IRecordingEvents {
 public:
  // events is borrowed and must outlive the studio.
  CStudio(StudioOptions options, IStudioEvents& events);
  // Shuts down (waiting without limit) what Shutdown has not.
  ~CStudio() override;
  CStudio(const CStudio&) = delete;
  CStudio& operator=(const CStudio&) = delete;

  // Makes the effect manager (face detection in the background), starts the frame thread and
  // the clock. Opens no camera and shares nothing yet. The face finder of the settings is
  // loaded on a thread of its own ("vidorra-finder", a tenth of a second or more), so the
  // camera can be asked for at once; until it is ready the classic finder stands in.
  void Start();
  // Shares the picture as a camera when the setting says so. Called once the first camera has
  // answered, so other programs are offered the camera's size from the start.
  void StartSharing();
  // Ends a running recording (its file is closed), stops the outputs, the clock and the
  // threads. False when the frame or camera thread did not end within wait: the owner must
  // then end the process without destroying the studio. Later calls do nothing.
  bool Shutdown(std::chrono::milliseconds wait);
  bool AreThreadsDone() const;

  // Cameras. OpenCamera returns at once; OnCameraOpened or OnCameraOpenFailed follow.
  std::vector<SWebcamEntry> ListCameras() const;
  // One line for each camera this user may not open, saying what would help.
  std::vector<std::string> DescribeInaccessibleCameras() const;
  void OpenCamera(int deviceIndex, const std::string& fallbackIdentity = {});
  bool IsOpeningCamera() const;
  int GetCurrentCamera() const;
  std::string GetCurrentCameraIdentity() const;
  // The current camera's picture size (the default size before any camera delivered).
  cv::Size GetFrameSize() const;
  // The sizes the current camera offers, largest first (empty before one delivered).
  std::vector<cv::Size> GetCameraSizes() const;
  // The camera size asked for (empty: 640 × 480 when offered); the current camera is opened
  // again at once when it is open at another size and offers this one.
  void SetCameraSize(cv::Size size);
  // The format and the microphone (an ALSA device name) of the recordings started from now on.
  void SetRecordFormat(RecordFormat format);
  void SetMicrophone(const std::string& device);

  // The effect manager (valid after Start); its operations lock themselves.
  CEffectManager& GetEffectManager() { return *m_pEffectManager; }
  // A copy of the output image: the camera's size, without the selection frame. Any thread.
  bool CopyOutputImage(cv::Mat& out) const { return m_output.CopyTo(out); }
  // The camera's picture at the working size before any effect, at most a pass old (false
  // before the first pass that was asked for it). Any thread, between Start and destruction.
  bool CopyCameraPicture(cv::Mat& out) const;
  const CLockedImage& GetOutputImage() const { return m_output; }
  cv::Size GetOutputSize() const { return m_output.GetSize(); }
  // Frame passes so far. Any thread.
  uint64_t GetFramePassCount() const;

  // The recording of the output image and the microphone (see CRecording).
  bool Record(const std::string& folder, std::time_t now, std::string* error);
  RecordingResult StopRecording();
  bool IsRecording() const;
  // "00:00:07": whole seconds since Record, counted by the studio's clock. Any thread.
  std::string GetRecordingClockText() const;
  std::string GetSoundProblem() const;
  // The recording itself, for a caller on the owner's thread that only reads names and flags.
  const CRecording& GetRecording() const { return m_recording; }

  CSharedCamera& GetSharedCamera() { return *m_pShared; }
  // Whether anyone sees the preview (true from the start). While nobody does, and nothing is
  // recorded or taken by another program, the clock asks for no frame passes: the camera
  // keeps streaming, the effects' clock runs on, and the next pass after that shows the
  // present. Any thread.
  void SetPreviewShown(bool shown) { m_bPreviewShown = shown; }
  // The effects' clock.
  const IMillisecondClock& GetClock() const { return m_clock; }

  // IEffectEvents (frame thread), IRecordingEvents (encoder and sound threads): passed on.
  void OnEffectFinished(std::string effectName) override;
  void OnEffectSelectionChanged() override;
  void OnRecordingFailed(std::string reason) override;
  void OnPicturesRepeated() override;
  void OnSoundProblem(std::string problem) override;

 private:
  uint64_t OnTick(uint64_t tick);  // the next tick wanted
  // Clock thread: counts the recording's seconds.
  void ServeRecording(uint64_t tick);

  const StudioOptions m_options;
  IStudioEvents& m_events;
  CSteadyClock m_clock;
  CV4l2Context m_v4l2;  // lent to the camera list, the switcher and the loopback output
  CCameraSlot m_cameraSlot;
  CLockedImage m_output;
  CAutoResetEvent m_frameEvent;
  CAutoResetEvent m_paceEvent;
  std::unique_ptr<CEffectManager> m_pEffectManager;
  std::unique_ptr<CSharedCamera> m_pShared;  // reads m_output on its own threads

  mutable std::mutex m_recordingMutex;  // guards m_recording and the two fields below
  CRecording m_recording;
  uint64_t m_nRecordStartTick = 0;
  long long m_nSecondsCounted = 0;
  std::atomic<uint64_t> m_nTick{0};  // the clock's latest tick
  std::atomic<bool> m_bPreviewShown{true};
  std::atomic<bool> m_bRecording{false};  // from Record to StopRecording (read by the clock)
  uint64_t m_nFrameSlot = 0;         // clock thread: the 50 ms slot of the last frame tick

  std::thread m_finderLoader;  // loads the face finder; joined by Shutdown
  std::unique_ptr<CCameraSwitcher> m_pSwitcher;
  std::unique_ptr<CFrameThread> m_pFrameThread;
  std::unique_ptr<CStudioClock> m_pClock;  // declared last: stopped first
  bool m_bShutDown = false;
  bool m_bThreadsDone = true;
};

}  // namespace vidorra
