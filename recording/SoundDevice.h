#pragma once
// The sound input of a recording: ISoundDevice with its PCM block and format record, and the
// news a device sends when a capture buffer is full.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vidorra {

// A block of PCM samples that owns its memory. Setting the bits per sample or the sample count
// gives a new zeroed block of the new size (at least 1 byte); the sample rate is only a label.
class CPcmBuffer {
 public:
  int GetBitsPerSample() const { return m_nBitsPerSample; }
  int GetSampleRate() const { return m_nSampleRate; }
  // Single samples over all channels (a stereo frame counts 2).
  int GetSampleCount() const { return m_nSampleCount; }
  void SetBitsPerSample(int bits);
  void SetSampleRate(int rate) { m_nSampleRate = rate; }
  void SetSampleCount(int count);
  // sample count × bits per sample / 8.
  size_t GetByteSize() const;
  uint8_t* GetData() { return m_data.data(); }
  const uint8_t* GetData() const { return m_data.data(); }

 private:
  void Reallocate();
  int m_nBitsPerSample = 0;
  int m_nSampleRate = 0;
  int m_nSampleCount = 0;
  std::vector<uint8_t> m_data;
};

// kind 0 is PCM; other kinds are refused.
struct SoundFormat {
  int nKind = 0;
  int nChannels = 0;
  int nSampleRate = 0;
  int nBitsPerSample = 0;
};

// Told, on the device's capture thread, that a capture buffer is full. The implementer may call
// ReadInput right there, on the capture thread (the recording does: it moves the sound into its
// ring at once), or queue the work onto its own thread.
class ISoundInputNotify {
 public:
  virtual ~ISoundInputNotify() = default;
  virtual void OnSoundInputFull() = 0;
};

// A sound capture device (the input half; nothing here plays sound). All operations belong to
// one owner thread, except ReadInput, which may instead be called from inside the notify on the
// device's own thread (then only there); the notify target is called on the device's thread.
class ISoundDevice {
 public:
  virtual ~ISoundDevice() = default;
  // notify (may be null) must outlive the capture; always true.
  virtual bool SetInputNotify(ISoundInputNotify* notify) = 0;
  // Opens the device named by device ("-1" the system's default, "N" card N); null only
  // closes. False when the device is missing, busy or refuses the format.
  virtual bool OpenInput(const char* device) = 0;
  virtual bool SetInputFormat(SoundFormat* format, const char* device) = 0;
  virtual bool StartInput() = 0;
  virtual bool ResumeInput() = 0;  // as StartInput
  virtual bool StopInput() = 0;
  virtual bool PauseInput() = 0;  // as StopInput
  // Moves every buffer filled since the last read into target; false when none has.
  virtual bool ReadInput(CPcmBuffer* target) = 0;
  // Why the device last failed to open, or failed during the capture, in a sentence; empty
  // when it did not. Any thread.
  virtual std::string GetProblem() const { return {}; }
};

}  // namespace vidorra
