#include "recording/WaveSoundDevice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "diag/Log.h"
#include "diag/ThreadName.h"
#include "recording/AlsaCalls.h"

namespace vidorra {
namespace {

// Period of the capture thread's reads, and how long one wait for sound may take before the
// stop flag is looked at again.
constexpr unsigned kPeriodUs = 20'000;
constexpr unsigned kDeviceBufferUs = 500'000;
constexpr int kWaitMs = 100;
// How long the capture thread waits for the owner to read when every buffer is full, and
// between blocks of silence once the device is lost.
constexpr int kFullWaitMs = 5;
constexpr int kSilenceStepMs = 20;

bool FormatAccepted(const SoundFormat& format) {
  return format.nKind == 0 && format.nBitsPerSample == 16 && format.nChannels > 0 && format.nSampleRate > 0;
}

// Frames of rate that fit in the time since start, less those already accounted for.
uint64_t FramesDue(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now,
                   unsigned rate, uint64_t accounted) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
  if (elapsed <= 0) return 0;
  const uint64_t due = static_cast<uint64_t>(elapsed) * rate / 1'000'000;
  return due > accounted ? due - accounted : 0;
}

}  // namespace

CWaveSoundDevice::CWaveSoundDevice(unsigned bufferDurationMs, IAlsaCalls* calls)
    : m_nBufferDurationMs(bufferDurationMs), m_calls(calls != nullptr ? *calls : SystemAlsaCalls()) {
  ComputeBufferLength();
}

CWaveSoundDevice::~CWaveSoundDevice() { CloseInput(); }

void CWaveSoundDevice::ComputeBufferLength() {
  // The channel count does not enter: 48,000 × 16 / 8 × 500 / 1000 = 48,000 bytes.
  m_nBufferLength = static_cast<unsigned>(m_format.nSampleRate) * static_cast<unsigned>(m_format.nBitsPerSample) / 8 *
                    m_nBufferDurationMs / 1000;
  const unsigned frame = static_cast<unsigned>(m_format.nChannels * m_format.nBitsPerSample / 8);
  if (frame > 0) m_nBufferLength -= m_nBufferLength % frame;
}

std::string CWaveSoundDevice::AlsaDeviceName(const char* device) {
  if (device == nullptr || *device == '\0') return {};
  if (std::isalpha(static_cast<unsigned char>(device[0])) != 0) {
    // An ALSA name as the device list gives it ("default", "pulse", "plughw:CARD=Mic,DEV=0").
    const std::string name(device);
    const bool plain = name.size() <= 200 && std::all_of(name.begin(), name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("_:,=.-", c) != nullptr;
    });
    return plain ? name : std::string();
  }
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(device, &end, 10);
  if (errno != 0 || *end != '\0') return {};
  if (number == -1) return "default";
  if (number < 0) return {};
  return "plughw:" + std::to_string(number);
}

bool CWaveSoundDevice::SetInputNotify(ISoundInputNotify* notify) {
  m_pNotify.store(notify);
  return true;
}

bool CWaveSoundDevice::OpenInput(const char* device) {
  CloseInput();
  if (m_nBufferLength == 0 || m_nBufferDurationMs == 0) return false;
  if (device == nullptr) return true;
  const std::string name = AlsaDeviceName(device);
  if (name.empty()) {
    SetProblem(std::string("\"") + device + "\" names no sound device");
    return false;
  }
  const int result = FormatAccepted(m_format) ? m_calls.OpenCapture(&m_pPcm, name, m_format, kPeriodUs, kDeviceBufferUs)
                                              : -EINVAL;
  if (result < 0 || m_pPcm == nullptr) {
    m_pPcm = nullptr;
    SetProblem("the sound device \"" + name + "\" cannot be opened: " + AlsaErrorText(result < 0 ? result : -ENODEV));
    return false;
  }
  m_strDeviceName = name;
  SetProblem({});
  m_buffers.assign(static_cast<size_t>(kSoundBufferCount) * m_nBufferLength, 0);
  m_nFillCount.store(0);
  m_nReadCount.store(0);
  m_nOverruns.store(0);
  m_nSilenceFrames.store(0);
  m_bLost.store(false);
  return true;
}

bool CWaveSoundDevice::SetInputFormat(SoundFormat* format, const char* device) {
  if (format == nullptr || device == nullptr || m_pPcm != nullptr) return false;
  if (format->nKind != 0) return false;
  const std::string name = AlsaDeviceName(device);
  snd_pcm_t* probe = nullptr;
  if (name.empty() || !FormatAccepted(*format) ||
      m_calls.OpenCapture(&probe, name, *format, kPeriodUs, kDeviceBufferUs) < 0 || probe == nullptr) {
    *format = m_format;  // what the device keeps
    return false;
  }
  m_calls.Close(probe);
  m_format = *format;
  ComputeBufferLength();
  return true;
}

bool CWaveSoundDevice::StartInput() {
  if (m_pPcm == nullptr) return false;
  if (m_captureThread.joinable()) return true;
  if (m_bLost.load()) return false;
  int result = m_calls.PrepareIfNeeded(m_pPcm);
  if (result >= 0) result = m_calls.Start(m_pPcm);
  if (result < 0) {
    SetProblem("the sound device \"" + m_strDeviceName + "\" does not start: " + AlsaErrorText(result));
    return false;
  }
  m_captureStart = std::chrono::steady_clock::now();
  m_bStopCapture.store(false);
  m_captureThread = std::thread([this] { CaptureLoop(); });
  return true;
}

bool CWaveSoundDevice::StopInput() {
  if (m_pPcm == nullptr) return false;
  StopCapture();
  if (m_bLost.load()) return true;  // a lost device is not touched again
  return m_calls.Drop(m_pPcm) >= 0;
}

void CWaveSoundDevice::StopCapture() {
  m_bStopCapture.store(true);
  if (m_captureThread.joinable()) m_captureThread.join();
}

void CWaveSoundDevice::CloseInput() {
  StopCapture();
  if (m_pPcm != nullptr) {
    if (!m_bLost.load()) m_calls.Drop(m_pPcm);
    m_calls.Close(m_pPcm);
    m_pPcm = nullptr;
  }
  m_buffers.clear();
  m_buffers.shrink_to_fit();
  m_nFillCount.store(0);
  m_nReadCount.store(0);
}

bool CWaveSoundDevice::ReadInput(CPcmBuffer* target) {
  if (target == nullptr || m_pPcm == nullptr) return false;
  const unsigned read = m_nReadCount.load(std::memory_order_relaxed);
  const unsigned end = m_nFillCount.load(std::memory_order_acquire);
  if (end == read) return false;
  const size_t length = m_nBufferLength;
  const size_t total = static_cast<size_t>(end - read) * length;
  target->SetSampleRate(m_format.nSampleRate);
  target->SetBitsPerSample(m_format.nBitsPerSample);
  target->SetSampleCount(static_cast<int>(total / static_cast<size_t>(m_format.nBitsPerSample / 8)));
  for (unsigned i = read; i != end; ++i) {
    std::memcpy(target->GetData() + static_cast<size_t>(i - read) * length,
                m_buffers.data() + static_cast<size_t>(i % kSoundBufferCount) * length, length);
  }
  m_nReadCount.store(end, std::memory_order_release);  // the buffers go back to the capture thread
  return true;
}

std::string CWaveSoundDevice::GetProblem() const {
  std::lock_guard<std::mutex> lock(m_problemMutex);
  return m_strProblem;
}

void CWaveSoundDevice::SetProblem(std::string problem) {
  std::lock_guard<std::mutex> lock(m_problemMutex);
  m_strProblem = std::move(problem);
}

void CWaveSoundDevice::CaptureLoop() {
  SetThreadName("vidorra-sound");
  using Clock = std::chrono::steady_clock;
  const size_t frameBytes = static_cast<size_t>(m_format.nChannels * m_format.nBitsPerSample / 8);
  const auto rate = static_cast<unsigned>(m_format.nSampleRate);
  const uint64_t maxSilence = static_cast<uint64_t>(rate) * kMaxSilenceMs / 1000;
  // The device's sound is accounted for against the steady clock from the start of its stream:
  // frames read since then plus those still to come equal the time passed.
  Clock::time_point streamStart = m_captureStart;
  uint64_t framesRead = 0;
  uint64_t silence = 0;  // frames of silence owed in place of lost sound
  bool lost = m_bLost.load();
  size_t offset = 0;  // bytes already in the buffer being filled

  // A failed wait or read: an overrun is recovered and its gap owed as silence; anything
  // else ends the device's part (the clock's silence follows).
  const auto onError = [&](int error) {
    if (error == -EPIPE || error == -ESTRPIPE || error == -EINTR) {
      if (error != -EINTR) m_nOverruns.fetch_add(1);
      int result = m_calls.Recover(m_pPcm, error);
      if (result >= 0) result = m_calls.Start(m_pPcm);
      if (result >= 0) {
        const Clock::time_point now = Clock::now();
        const uint64_t gap = FramesDue(streamStart, now, rate, framesRead);
        if (gap > maxSilence) {
          LogLine("sound overrun of %llu ms: %u ms of it become silence\n",
                  static_cast<unsigned long long>(gap * 1000 / rate), kMaxSilenceMs);
        }
        silence += std::min(gap, maxSilence);
        streamStart = now;
        framesRead = 0;
        return;
      }
      error = result;
    }
    lost = true;
    m_bLost.store(true);
    SetProblem("the sound device \"" + m_strDeviceName + "\" failed during the capture: " + AlsaErrorText(error));
    LogLine("sound capture lost: %s; silence follows\n", AlsaErrorText(error).c_str());
  };

  while (!m_bStopCapture.load()) {
    const unsigned fill = m_nFillCount.load(std::memory_order_relaxed);
    if (fill - m_nReadCount.load(std::memory_order_acquire) >= kSoundQueuedBuffers) {
      // Every buffer waits unread: leave the sound with the device until the owner reads. A
      // device whose own buffer runs over meanwhile overruns (above).
      std::this_thread::sleep_for(std::chrono::milliseconds(kFullWaitMs));
      continue;
    }
    uint8_t* target = m_buffers.data() + static_cast<size_t>(fill % kSoundBufferCount) * m_nBufferLength + offset;
    const size_t wanted = (m_nBufferLength - offset) / frameBytes;
    size_t frames = 0;
    if (silence > 0 || lost) {
      if (silence == 0) {
        // The lost device's time goes on as silence, paced by the clock.
        silence = FramesDue(streamStart, Clock::now(), rate, framesRead);
        framesRead += silence;
        if (silence == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(kSilenceStepMs));
          continue;
        }
      }
      frames = static_cast<size_t>(std::min<uint64_t>(silence, wanted));
      std::memset(target, 0, frames * frameBytes);
      silence -= frames;
      m_nSilenceFrames.fetch_add(frames);
    } else {
      const int ready = m_calls.Wait(m_pPcm, kWaitMs);
      if (ready == 0) continue;
      if (ready < 0) {
        onError(ready);
        continue;
      }
      const ssize_t count = m_calls.ReadInterleaved(m_pPcm, target, static_cast<unsigned long>(wanted));
      if (count == -EAGAIN || count == 0) continue;
      if (count < 0) {
        onError(static_cast<int>(count));
        continue;
      }
      frames = static_cast<size_t>(count);
      framesRead += frames;
    }
    offset += frames * frameBytes;
    if (offset < m_nBufferLength) continue;
    offset = 0;
    m_nFillCount.store(fill + 1, std::memory_order_release);
    if (ISoundInputNotify* notify = m_pNotify.load()) notify->OnSoundInputFull();
  }
}

}  // namespace vidorra
