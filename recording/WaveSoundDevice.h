#pragma once
// CWaveSoundDevice: sound capture on ALSA, 48 kHz, 2 channels, 16-bit, into five buffers in
// rotation (each of rate × bits / 8 × duration / 1000 bytes: 48,000 with 500 ms, a quarter
// second of stereo). A capture thread reads the device while the input runs; each full buffer
// is counted and announced through ISoundInputNotify. At most four buffers wait unread: while
// all four do, what the device delivers is read and dropped (counted), so only the sound of
// that gap is lost. Overruns recover and lose only their gap.
//
// Threads: every operation belongs to the owner thread; the capture thread only fills buffers,
// counts and notifies. m_nFillCount (capture thread) and m_nReadCount (owner) are atomics;
// buffer i mod 5 belongs to the capture thread until the fill count passes i, then to the
// owner until the read count passes i.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "recording/SoundDevice.h"

typedef struct _snd_pcm snd_pcm_t;

namespace vidorra {

inline constexpr int kSoundBufferCount = 5;
inline constexpr int kSoundQueuedBuffers = 4;

class CWaveSoundDevice final : public ISoundDevice {
 public:
  explicit CWaveSoundDevice(unsigned bufferDurationMs);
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

  // The ALSA name of a device string: "-1" → "default", "N" → "plughw:N"; empty when the
  // string is no number.
  static std::string AlsaDeviceName(const char* device);
  unsigned GetBufferLength() const { return m_nBufferLength; }
  bool IsOpen() const { return m_pPcm != nullptr; }
  // Bytes the device delivered while no buffer was free, or lost to overruns (approximately).
  uint64_t GetDroppedBytes() const { return m_nDroppedBytes.load(); }

 private:
  void CloseInput();
  void StopCapture();
  void CaptureLoop();
  void ComputeBufferLength();

  SoundFormat m_format{0, 2, 48000, 16};
  unsigned m_nBufferDurationMs;
  unsigned m_nBufferLength = 0;
  snd_pcm_t* m_pPcm = nullptr;
  std::vector<uint8_t> m_buffers;  // kSoundBufferCount × m_nBufferLength
  std::atomic<unsigned> m_nFillCount{0};
  std::atomic<unsigned> m_nReadCount{0};
  std::atomic<ISoundInputNotify*> m_pNotify{nullptr};
  std::atomic<bool> m_bStopCapture{false};
  std::atomic<uint64_t> m_nDroppedBytes{0};
  std::thread m_captureThread;
};

}  // namespace vidorra
