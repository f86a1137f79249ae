#pragma once
// CRecording: one recording at a time of the output image and the microphone into an AVI file
// in the output folder. Record opens the file first (so a folder that cannot take it is
// reported at once and nothing starts), then the sound device and the encoder thread; Stop
// ends the sound, stops and joins the encoder thread (the file is complete when Stop returns)
// and says what was recorded. The ring of captured sound lives here, so it outlives the thread.
//
// Threads: every operation belongs to the owner's thread (the window thread). The sound
// device's notify runs on its capture thread and only asks the owner to call OnAudioData;
// the encoder thread's failure news comes through IRecordingEvents.

#include <opencv2/core.hpp>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "recording/AudioRing.h"
#include "recording/EncoderThread.h"
#include "recording/SoundDevice.h"

namespace vidorra {

inline constexpr unsigned kSoundBufferDurationMs = 500;
inline constexpr const char* kDefaultSoundDevice = "-1";

// What a stopped recording made.
struct RecordingResult {
  std::string name;      // "2011-05-04 17-03-09.avi"
  std::string path;      // folder + "/" + name
  std::string duration;  // the clock text at Stop, "00:00:05"
  long long seconds = 0;
  bool failed = false;   // the file stopped taking data before Stop
};

using SoundDeviceFactory = std::function<std::unique_ptr<ISoundDevice>()>;

struct RecordingParts {
  CAutoResetEvent* paceEvent = nullptr;     // set every 10 ms by the owner's clock
  CLockedImage* output = nullptr;           // the output image
  ISoundInputNotify* soundNotify = nullptr; // told when sound waits; calls OnAudioData back
  IRecordingEvents* events = nullptr;       // told when the file can take no more
  SoundDeviceFactory makeSoundDevice;       // empty: CWaveSoundDevice of 500 ms buffers
  std::string soundDevice = kDefaultSoundDevice;
};

class CRecording {
 public:
  explicit CRecording(RecordingParts parts);
  // Stops a running recording and joins its thread before the ring goes.
  ~CRecording();
  CRecording(const CRecording&) = delete;
  CRecording& operator=(const CRecording&) = delete;

  // Starts a recording of frameSize pictures into folder, named after the local time now.
  // False (and *error says why in a sentence) when a recording runs or the file cannot be
  // created; nothing is left running then.
  bool Record(const std::string& folder, cv::Size frameSize, std::time_t now, std::string* error = nullptr);
  // Ends the recording; an empty result (no name) when none runs.
  RecordingResult Stop();
  bool IsRecording() const { return m_bRecording; }
  // The recording clock: one more second; returns its text.
  std::string OnClockTick();
  std::string GetClockText() const;
  const std::string& GetName() const { return m_strRecordName; }
  const std::string& GetPath() const { return m_strRecordPath; }
  bool HasSound() const { return m_bHasSound; }
  // Why this recording has no sound, or has silence since its device failed, in a sentence;
  // empty while the sound is fine.
  const std::string& GetSoundProblem() const { return m_strSoundProblem; }

  // Moves the sound that has arrived into the ring: 1 when a block went in, else 0. Takes up
  // the device's news of a failure (GetSoundProblem).
  int OnAudioData();

  // For tests and benchmarks.
  const CAudioRing& GetRing() const { return m_ring; }
  const CEncoderThread* GetEncoderThread() const { return m_pEncoderThread.get(); }

 private:
  void EndSoundDevice();
  // Keeps (and logs) why the recording has no sound: the device's own reason, else fallback.
  void NoteSoundProblem(const char* fallback);

  RecordingParts m_parts;
  CAudioRing m_ring;
  CPcmBuffer m_audioBlock;
  std::unique_ptr<ISoundDevice> m_pAudioDevice;
  std::unique_ptr<CEncoderThread> m_pEncoderThread;  // after the ring: goes first
  std::string m_strRecordName;
  std::string m_strRecordPath;
  long long m_nRecordSeconds = 0;
  bool m_bRecording = false;
  bool m_bHasSound = false;
  std::string m_strSoundProblem;
};

}  // namespace vidorra
