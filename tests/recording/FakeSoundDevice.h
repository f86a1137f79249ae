#pragma once
// A sound device for tests that needs no sound server.

#include <algorithm>
#include <chrono>

#include "recording/SoundDevice.h"
#include "tests/recording/ToneSound.h"

namespace vidorra::test {

// A microphone that delivers the tone in real time, one 48,000-byte buffer every 250 ms after
// StartInput, or none at all.
class CFakeSoundDevice final : public ISoundDevice {
 public:
  explicit CFakeSoundDevice(bool present) : m_bPresent(present) {}
  bool SetInputNotify(ISoundInputNotify*) override { return true; }
  bool OpenInput(const char* device) override {
    m_bOpen = device != nullptr && m_bPresent;
    return device == nullptr || m_bPresent;
  }
  bool SetInputFormat(SoundFormat*, const char*) override { return false; }
  bool StartInput() override {
    if (!m_bOpen) return false;
    m_start = std::chrono::steady_clock::now();
    m_bStarted = true;
    return true;
  }
  bool ResumeInput() override { return StartInput(); }
  bool StopInput() override {
    m_bStarted = false;
    return m_bOpen;
  }
  bool PauseInput() override { return StopInput(); }
  bool ReadInput(CPcmBuffer* target) override {
    if (!m_bStarted) return false;
    const auto filled = static_cast<int>((std::chrono::steady_clock::now() - m_start) / std::chrono::milliseconds(250));
    if (filled <= m_nRead) return false;
    const std::vector<uint8_t> sound = m_tone.Next(static_cast<size_t>(filled - m_nRead) * 12000);
    target->SetSampleRate(48000);
    target->SetBitsPerSample(16);
    target->SetSampleCount(static_cast<int>(sound.size() / 2));
    std::copy(sound.begin(), sound.end(), target->GetData());
    m_nRead = filled;
    return true;
  }

 private:
  bool m_bPresent;
  bool m_bOpen = false;
  bool m_bStarted = false;
  std::chrono::steady_clock::time_point m_start;
  int m_nRead = 0;
  CToneSound m_tone;
};

}  // namespace vidorra::test
