#pragma once
// The microphones a user can choose from, and a level meter that shows one working. The list
// is ALSA's PCM devices that capture (a hint without a direction counts), "default" always
// first, then the sound server's "pulse" and "pipewire" where the system has them, then the
// cards. The meter captures from one device through CWaveSoundDevice in blocks of
// kLevelBlockMs and keeps the peak of the newest block.
//
// Threads: ListMicrophones on any thread. CMicrophoneLevel belongs to its owner's thread (the
// settings window); its capture thread writes the peak, which GetPeak reads (an atomic).

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "recording/SoundDevice.h"

namespace vidorra {

class CWaveSoundDevice;
class IAlsaCalls;

inline constexpr unsigned kLevelBlockMs = 100;

struct SMicrophone {
  std::string name;         // the ALSA device name ("default", "plughw:CARD=Mic,DEV=0")
  std::string description;  // the first line of ALSA's description, or the name
};

std::vector<SMicrophone> ListMicrophones();

// The peak of 16-bit interleaved samples as a share of full scale, 0 to 1.
float PeakOf(const int16_t* samples, size_t count);

class CMicrophoneLevel final : private ISoundInputNotify {
 public:
  // calls: the ALSA calls (borrowed); null: the system's.
  explicit CMicrophoneLevel(IAlsaCalls* calls = nullptr);
  ~CMicrophoneLevel() override;
  CMicrophoneLevel(const CMicrophoneLevel&) = delete;
  CMicrophoneLevel& operator=(const CMicrophoneLevel&) = delete;

  // Starts listening to device (an ALSA name, see CWaveSoundDevice::AlsaDeviceName), ending
  // the device listened to before. False, and GetProblem says why, when it cannot be opened.
  bool Start(const std::string& device);
  void Stop();
  bool IsListening() const { return m_bListening; }
  // The peak of the newest block, 0 to 1 (0 before the first block and after Stop).
  float GetPeak() const { return m_peak.load(); }
  std::string GetProblem() const;

 private:
  void OnSoundInputFull() override;  // capture thread

  IAlsaCalls* m_pCalls;
  std::unique_ptr<CWaveSoundDevice> m_pDevice;
  CPcmBuffer m_block;  // capture thread while listening
  std::atomic<float> m_peak{0.0f};
  bool m_bListening = false;
  std::string m_strProblem;  // owner thread
};

}  // namespace vidorra
