#pragma once
// A capture device behind IAlsaCalls for tests (no sound server): it records the 440 Hz tone
// in real time into a 500 ms buffer, as a sound card does, and can be told to fail: refuse to
// open (busy), hold up the capture thread in its next wait so that its buffer runs over (an
// overrun, as a stalled thread causes), or vanish (every later call fails with ENODEV).
// Faults are set from the test's thread while the capture thread calls in.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "recording/AlsaCalls.h"
#include "tests/recording/ToneSound.h"

namespace vidorra::test {

class CFakeAlsaCalls final : public IAlsaCalls {
 public:
  static constexpr unsigned kRate = 48000;
  static constexpr uint64_t kBufferFrames = kRate / 2;
  using Clock = std::chrono::steady_clock;

  // Faults (any thread).
  void RefuseOpen(int error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nOpenError = error;
  }
  void StallNextWait(std::chrono::milliseconds stall) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stall = stall;
  }
  void Unplug() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bGone = true;
  }
  // Calls that reached the device after it was unplugged, closes excepted.
  int CallsAfterUnplug() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nCallsWhileGone;
  }
  int Overruns() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nOverruns;
  }
  int Closes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nCloses;
  }

  int OpenCapture(snd_pcm_t** pcm, const std::string&, const SoundFormat& format, unsigned, unsigned) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    *pcm = nullptr;
    if (m_nOpenError != 0) return m_nOpenError;
    if (format.nChannels != 2 || format.nSampleRate != static_cast<int>(kRate)) return -EINVAL;
    *pcm = reinterpret_cast<snd_pcm_t*>(this);
    return 0;
  }
  int Close(snd_pcm_t*) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nCloses;
    return 0;
  }
  int PrepareIfNeeded(snd_pcm_t*) override { return Gone() ? -ENODEV : 0; }
  int Start(snd_pcm_t*) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CountIfGone()) return -ENODEV;
    m_bRunning = true;
    m_start = Clock::now();
    m_nTaken = 0;
    return 0;
  }
  int Drop(snd_pcm_t*) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CountIfGone()) return -ENODEV;
    m_bRunning = false;
    return 0;
  }
  int Wait(snd_pcm_t*, int timeoutMs) override {
    std::chrono::milliseconds stall{0};
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      std::swap(stall, m_stall);
    }
    std::this_thread::sleep_for(stall);  // the capture thread is held up; the device goes on
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (CountIfGone()) return -ENODEV;
        const int64_t ready = ReadyFrames();
        if (ready < 0) return -EPIPE;
        if (ready >= static_cast<int64_t>(kRate / 50)) return 1;
      }
      if (Clock::now() >= end) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ssize_t ReadInterleaved(snd_pcm_t*, void* buffer, unsigned long frames) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CountIfGone()) return -ENODEV;
    const int64_t ready = ReadyFrames();
    if (ready < 0) return -EPIPE;
    const auto count = static_cast<size_t>(std::min<int64_t>(ready, static_cast<int64_t>(frames)));
    if (count == 0) return -EAGAIN;
    const std::vector<uint8_t> tone = m_tone.Next(count);
    std::memcpy(buffer, tone.data(), tone.size());
    m_nTaken += count;
    return static_cast<ssize_t>(count);
  }
  int Recover(snd_pcm_t*, int error) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CountIfGone() || error != -EPIPE) return error;
    m_bRunning = false;  // prepared again: what the buffer held is gone
    return 0;
  }

 private:
  // Frames waiting in the buffer; −1 once it has run over (the device then stops).
  int64_t ReadyFrames() {
    if (!m_bRunning) return 0;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_start).count();
    const int64_t ready = elapsed * kRate / 1'000'000 - static_cast<int64_t>(m_nTaken);
    if (ready > static_cast<int64_t>(kBufferFrames)) {
      if (!m_bOverrun) ++m_nOverruns;
      m_bOverrun = true;
      return -1;
    }
    m_bOverrun = false;
    return ready;
  }
  bool Gone() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return CountIfGone();
  }
  bool CountIfGone() {
    if (m_bGone) ++m_nCallsWhileGone;
    return m_bGone;
  }

  std::mutex m_mutex;  // guards everything below
  int m_nOpenError = 0;
  std::chrono::milliseconds m_stall{0};
  bool m_bGone = false;
  bool m_bRunning = false;
  bool m_bOverrun = false;
  Clock::time_point m_start;
  uint64_t m_nTaken = 0;
  int m_nCallsWhileGone = 0;
  int m_nOverruns = 0;
  int m_nCloses = 0;
  CToneSound m_tone;
};

}  // namespace vidorra::test
