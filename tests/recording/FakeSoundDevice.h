#pragma once
// A sound device for tests that needs no sound server.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "recording/SoundDevice.h"
#include "tests/recording/ToneSound.h"

namespace vidorra::test {

// A microphone that delivers the tone in real time, one 48,000-byte buffer every 250 ms after
// StartInput, announced to the notify target from a capture thread of its own as a real
// device does; or none at all. m_mutex guards the reading state (ReadInput runs on the
// capture thread inside the notify, or on the owner's).
class CFakeSoundDevice final : public ISoundDevice {
 public:
  explicit CFakeSoundDevice(bool present) : m_bPresent(present) {}
  ~CFakeSoundDevice() override { StopInput(); }
  bool SetInputNotify(ISoundInputNotify* notify) override {
    m_pNotify = notify;
    return true;
  }
  bool OpenInput(const char* device) override {
    StopInput();
    m_bOpen = device != nullptr && m_bPresent;
    return device == nullptr || m_bPresent;
  }
  bool SetInputFormat(SoundFormat*, const char*) override { return false; }
  bool StartInput() override {
    if (!m_bOpen) return false;
    if (m_thread.joinable()) return true;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_start = std::chrono::steady_clock::now();
      m_nRead = 0;
      m_bStarted = true;
    }
    m_thread = std::thread([this] { Capture(); });
    return true;
  }
  bool ResumeInput() override { return StartInput(); }
  bool StopInput() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStarted = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    return m_bOpen;
  }
  bool PauseInput() override { return StopInput(); }
  bool ReadInput(CPcmBuffer* target) override {
    std::lock_guard<std::mutex> lock(m_mutex);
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
  // The capture thread: a notify every 250 ms of the clock.
  void Capture() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (int buffer = 1; m_bStarted; ++buffer) {
      if (m_wake.wait_until(lock, m_start + buffer * std::chrono::milliseconds(250), [this] { return !m_bStarted; })) break;
      lock.unlock();
      if (m_pNotify != nullptr) m_pNotify->OnSoundInputFull();
      lock.lock();
    }
  }

  bool m_bPresent;
  bool m_bOpen = false;
  ISoundInputNotify* m_pNotify = nullptr;  // set before the capture starts
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_bStarted = false;
  std::chrono::steady_clock::time_point m_start;
  int m_nRead = 0;
  CToneSound m_tone;
  std::thread m_thread;
};

}  // namespace vidorra::test
