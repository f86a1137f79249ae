#pragma once
// CWaveSoundDevice: sound capture on ALSA, 48 kHz, 2 channels, 16-bit, into five buffers in
// rotation (each of rate × bits / 8 × duration / 1000 bytes: 48,000 with 500 ms, a quarter
// second of stereo). A capture thread reads the device while the input runs; each full buffer
// is counted and announced through ISoundInputNotify. At most four buffers wait unread: while
// all four do, the sound stays with the device (a sound server keeps it queued; a sound card
// holds half a second, then overruns). An overrun is recovered and its gap, measured on the
// steady clock from the capture's start against the frames read since, becomes silence (at
// most kMaxSilenceMs per overrun), so the sound keeps its place beside the pictures. A device
// that fails for good (unplugged: ENODEV, EIO) is not touched again; silence by the clock
// follows until the capture stops, and GetProblem says what happened.
//
// Threads: every operation belongs to the owner thread, except ReadInput, which the reader (the
// owner, or the notify target on the capture thread) calls; the capture thread fills buffers,
// counts and notifies. m_nFillCount (capture thread) and m_nReadCount (reader) are atomics;
// buffer i mod 5 belongs to the capture thread until the fill count passes i, then to the
// reader until the read count passes i. m_problemMutex guards m_strProblem (either thread).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recording/SoundDevice.h"

typedef struct _snd_pcm snd_pcm_t;

namespace vidorra {

class IAlsaCalls;

inline constexpr int kSoundBufferCount = 5;
inline constexpr int kSoundQueuedBuffers = 4;
// The longest gap an overrun fills with silence; the rest of a longer one is lost.
inline constexpr unsigned kMaxSilenceMs = 10'000;

class CWaveSoundDevice final : public ISoundDevice {
 public:
  // calls: the ALSA calls to use (borrowed); null: the system's.
  explicit CWaveSoundDevice(unsigned bufferDurationMs, IAlsaCalls* calls = nullptr);
  ~CWaveSoundDevice() override;
  CWaveSoundDevice(const CWaveSoundDevice&) = delete;
  CWaveSoundDevice& operator=(const CWaveSoundDevice&) = delete;

  bool SetInputNotify(ISoundInputNotify* notify) override;
  bool OpenInput(const char* device) override;
  bool SetInputFormat(SoundFormat* format, const char* device) override;
  bool StartInput() override;
  bool ResumeInput() override { return StartInput(); }
  bool StopInput() override;
  bool PauseInput() override { return StopInput(); }
  bool ReadInput(CPcmBuffer* target) override;
  std::string GetProblem() const override;

  // The ALSA name of a device string: "-1" → "default", "N" → "plughw:N", an ALSA name
  // (a letter first, then letters, digits and "_:,=.-") as it is; empty otherwise.
  static std::string AlsaDeviceName(const char* device);
  unsigned GetBufferLength() const { return m_nBufferLength; }
  bool IsOpen() const { return m_pPcm != nullptr; }
  // Overruns since the device was opened (each gap became silence).
  unsigned GetOverrunCount() const { return m_nOverruns.load(); }
  // Frames of silence written in place of lost sound since the device was opened.
  uint64_t GetSilenceFrames() const { return m_nSilenceFrames.load(); }
  // The device failed during the capture and is no longer read.
  bool IsLost() const { return m_bLost.load(); }

 private:
  void CloseInput();
  void StopCapture();
  void CaptureLoop();
  void ComputeBufferLength();
  void SetProblem(std::string problem);

  SoundFormat m_format{0, 2, 48000, 16};
  unsigned m_nBufferDurationMs;
  unsigned m_nBufferLength = 0;
  IAlsaCalls& m_calls;
  snd_pcm_t* m_pPcm = nullptr;
  std::string m_strDeviceName;  // the ALSA name opened
  std::vector<uint8_t> m_buffers;  // kSoundBufferCount × m_nBufferLength
  std::atomic<unsigned> m_nFillCount{0};
  std::atomic<unsigned> m_nReadCount{0};
  std::atomic<ISoundInputNotify*> m_pNotify{nullptr};
  std::atomic<bool> m_bStopCapture{false};
  std::atomic<unsigned> m_nOverruns{0};
  std::atomic<uint64_t> m_nSilenceFrames{0};
  std::atomic<bool> m_bLost{false};
  std::chrono::steady_clock::time_point m_captureStart;  // set before the thread starts
  mutable std::mutex m_problemMutex;
  std::string m_strProblem;
  std::thread m_captureThread;
};

}  // namespace vidorra
