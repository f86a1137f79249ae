#pragma once
// CRecording: one recording at a time of the output image and the microphone into a file in the
// output folder (AVI, MP4 or WebM: SetFormat). Record makes the folder again when it has gone and claims a new file
// name (never replacing a file: a second recording in the same second is "... (2).avi"), opens
// the file (so a folder that cannot take it is reported at once and nothing starts), then the
// sound device and the encoder thread; Stop ends the sound, stops and joins the encoder thread
// (the file is complete when Stop returns), checks that the file is still there, and says what
// was recorded. The ring of captured sound lives here, so it outlives the thread.
//
// Threads: Record, Stop and the getters belong to the owner's thread. The sound device's
// capture thread moves each captured block into the ring itself (the ring's one writer; the
// encoder thread is its one reader), so a busy owner loses no sound. News comes through
// IRecordingEvents: the encoder thread's (a failed file, repeated pictures) and the capture
// thread's (a sound device failing mid-recording).

#include <opencv2/core.hpp>

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "recording/AudioRing.h"
#include "recording/EncoderThread.h"
#include "recording/SoundDevice.h"

namespace vidorra {

inline constexpr unsigned kSoundBufferDurationMs = 500;
inline constexpr const char* kDefaultSoundDevice = "-1";
// The environment variable that turns the encoder's line per wake on ("1").
inline constexpr const char* kVerboseLogVariable = "VIDORRA_VERBOSE";
// True when the environment asks for the verbose log (kVerboseLogVariable set, and not "0").
bool VerboseLogWanted();

// What a stopped recording made.
struct RecordingResult {
  std::string name;      // "2011-05-04 17-03-09.avi"
  std::string path;      // folder + "/" + name
  std::string duration;  // the clock text at Stop, "00:00:05"
  long long seconds = 0;
  bool failed = false;   // the file stopped taking data before Stop
  // The file is not there at Stop (its folder, or the file, was removed meanwhile): there is
  // nothing to list, and message says so in a sentence for the user.
  bool lost = false;
  std::string message;
};

using SoundDeviceFactory = std::function<std::unique_ptr<ISoundDevice>()>;

struct RecordingParts {
  CAutoResetEvent* paceEvent = nullptr;     // set every 10 ms by the owner's clock
  CLockedImage* output = nullptr;           // the output image
  IRecordingEvents* events = nullptr;       // news: see IRecordingEvents; may be null
  SoundDeviceFactory makeSoundDevice;       // empty: CWaveSoundDevice of 500 ms buffers
  std::string soundDevice = kDefaultSoundDevice;
  bool verboseLog = false;                  // the encoder's line per wake (also VerboseLogWanted)
};

class CRecording final : private ISoundInputNotify {
 public:
  explicit CRecording(RecordingParts parts);
  // Stops a running recording and joins its thread before the ring goes.
  ~CRecording() override;
  CRecording(const CRecording&) = delete;
  CRecording& operator=(const CRecording&) = delete;

  // Starts a recording of frameSize pictures (at least 4 × 4: smaller pictures are scaled up)
  // into folder, an absolute local folder, named after the local time now. False (and *error
  // says why in a sentence) when a recording runs or the file cannot be created; nothing is
  // left running then.
  bool Record(const std::string& folder, cv::Size frameSize, std::time_t now, std::string* error = nullptr);
  // The format of the recordings Record starts from now on (AVI until set); a running one
  // keeps its own.
  void SetFormat(RecordFormat format) { m_format = format; }
  RecordFormat GetFormat() const { return m_format; }
  // The ALSA device of the recordings Record starts from now on (kDefaultSoundDevice: the
  // system's default; otherwise an ALSA name such as "hw:1,0").
  void SetSoundDevice(std::string device) { m_parts.soundDevice = std::move(device); }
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
  // empty while the sound is fine. Any thread.
  std::string GetSoundProblem() const;

  // For tests and benchmarks.
  const CAudioRing& GetRing() const { return m_ring; }
  const CEncoderThread* GetEncoderThread() const { return m_pEncoderThread.get(); }

 private:
  // ISoundInputNotify, on the device's capture thread: moves the sound that has arrived into
  // the ring, and passes on the device's news of a failure once.
  void OnSoundInputFull() override;
  void EndSoundDevice();
  // Keeps (and logs) why the recording has no sound: the device's own reason, else fallback.
  void NoteSoundProblem(const char* fallback);
  // Whether the recording's file is still the one Record made; else the sentence saying why not.
  bool FileStillThere(std::string& why) const;

  RecordingParts m_parts;
  CAudioRing m_ring;
  CPcmBuffer m_audioBlock;  // capture thread while the device captures
  // Made and ended by the owner while no capture thread runs; the capture thread reads
  // through it in OnSoundInputFull.
  std::unique_ptr<ISoundDevice> m_pAudioDevice;
  std::unique_ptr<CEncoderThread> m_pEncoderThread;  // after the ring: goes first
  std::string m_strRecordName;
  std::string m_strRecordPath;
  std::string m_strFolder;
  // The file and its folder as Record made them (device, inode).
  dev_t m_fileDevice = 0;
  ino_t m_fileInode = 0;
  dev_t m_folderDevice = 0;
  ino_t m_folderInode = 0;
  long long m_nRecordSeconds = 0;
  RecordFormat m_format = RecordFormat::Avi;
  bool m_bRecording = false;
  bool m_bHasSound = false;
  mutable std::mutex m_problemMutex;  // guards m_strSoundProblem (owner and capture thread)
  std::string m_strSoundProblem;
};

}  // namespace vidorra
