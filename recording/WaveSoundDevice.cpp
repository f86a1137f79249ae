#include "recording/WaveSoundDevice.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "diag/Log.h"

namespace vidorra {
namespace {

// Period of the capture thread's reads, and how long one wait for sound may take before the
// stop flag is looked at again.
constexpr unsigned kPeriodUs = 20'000;
constexpr unsigned kDeviceBufferUs = 500'000;
constexpr int kWaitMs = 100;

// ALSA prints its errors to standard error; the program reports failures itself.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void InstallQuietErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
}

// Opens name for capture in the format, non-blocking; null when refused.
snd_pcm_t* OpenCapture(const std::string& name, const SoundFormat& format) {
  if (format.nKind != 0 || format.nBitsPerSample != 16 || format.nChannels <= 0 || format.nSampleRate <= 0) {
    return nullptr;
  }
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return nullptr;
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  unsigned period = kPeriodUs;
  unsigned buffer = kDeviceBufferUs;
  int dir = 0;
  const bool accepted =
      snd_pcm_hw_params_any(pcm, hw) >= 0 &&
      snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
      snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) >= 0 &&
      snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(format.nChannels)) >= 0 &&
      snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(format.nSampleRate), 0) >= 0 &&
      snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, &dir) >= 0 &&
      snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, &dir) >= 0 && snd_pcm_hw_params(pcm, hw) >= 0 &&
      snd_pcm_prepare(pcm) >= 0;
  if (!accepted) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

}  // namespace

CWaveSoundDevice::CWaveSoundDevice(unsigned bufferDurationMs) : m_nBufferDurationMs(bufferDurationMs) {
  InstallQuietErrorHandler();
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
  if (name.empty()) return false;
  m_pPcm = OpenCapture(name, m_format);
  if (m_pPcm == nullptr) return false;
  m_buffers.assign(static_cast<size_t>(kSoundBufferCount) * m_nBufferLength, 0);
  m_nFillCount.store(0);
  m_nReadCount.store(0);
  m_nDroppedBytes.store(0);
  return true;
}

bool CWaveSoundDevice::SetInputFormat(SoundFormat* format, const char* device) {
  if (format == nullptr || device == nullptr || m_pPcm != nullptr) return false;
  if (format->nKind != 0) return false;
  const std::string name = AlsaDeviceName(device);
  snd_pcm_t* probe = name.empty() ? nullptr : OpenCapture(name, *format);
  if (probe == nullptr) {
    *format = m_format;  // what the device keeps
    return false;
  }
  snd_pcm_close(probe);
  m_format = *format;
  ComputeBufferLength();
  return true;
}

bool CWaveSoundDevice::StartInput() {
  if (m_pPcm == nullptr) return false;
  if (m_captureThread.joinable()) return true;
  const snd_pcm_state_t state = snd_pcm_state(m_pPcm);
  if (state != SND_PCM_STATE_PREPARED && snd_pcm_prepare(m_pPcm) < 0) return false;
  if (snd_pcm_start(m_pPcm) < 0) return false;
  m_bStopCapture.store(false);
  m_captureThread = std::thread([this] { CaptureLoop(); });
  return true;
}

bool CWaveSoundDevice::StopInput() {
  if (m_pPcm == nullptr) return false;
  StopCapture();
  return snd_pcm_drop(m_pPcm) >= 0;
}

void CWaveSoundDevice::StopCapture() {
  m_bStopCapture.store(true);
  if (m_captureThread.joinable()) m_captureThread.join();
}

void CWaveSoundDevice::CloseInput() {
  StopCapture();
  if (m_pPcm != nullptr) {
    snd_pcm_drop(m_pPcm);
    snd_pcm_close(m_pPcm);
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

void CWaveSoundDevice::CaptureLoop() {
  const size_t frameBytes = static_cast<size_t>(m_format.nChannels * m_format.nBitsPerSample / 8);
  std::vector<uint8_t> scratch(m_nBufferLength);
  size_t offset = 0;  // bytes already in the buffer being filled
  while (!m_bStopCapture.load()) {
    const int ready = snd_pcm_wait(m_pPcm, kWaitMs);
    if (ready == 0) continue;
    if (ready < 0) {
      if (snd_pcm_recover(m_pPcm, ready, 1) < 0 || snd_pcm_start(m_pPcm) < 0) {
        LogLine("sound capture ended: %s\n", snd_strerror(ready));
        return;
      }
      continue;
    }
    const unsigned fill = m_nFillCount.load(std::memory_order_relaxed);
    const bool room = fill - m_nReadCount.load(std::memory_order_acquire) < kSoundQueuedBuffers;
    uint8_t* target = room ? m_buffers.data() + static_cast<size_t>(fill % kSoundBufferCount) * m_nBufferLength + offset
                           : scratch.data();
    const size_t wanted = room ? (m_nBufferLength - offset) / frameBytes : scratch.size() / frameBytes;
    const snd_pcm_sframes_t frames = snd_pcm_readi(m_pPcm, target, static_cast<snd_pcm_uframes_t>(wanted));
    if (frames == -EAGAIN) continue;
    if (frames < 0) {
      // An overrun: the sound of the gap is gone; capture goes on.
      if (snd_pcm_recover(m_pPcm, static_cast<int>(frames), 1) < 0 || snd_pcm_start(m_pPcm) < 0) {
        LogLine("sound capture ended: %s\n", snd_strerror(static_cast<int>(frames)));
        return;
      }
      continue;
    }
    const size_t bytes = static_cast<size_t>(frames) * frameBytes;
    if (!room) {
      m_nDroppedBytes.fetch_add(bytes);
      continue;
    }
    offset += bytes;
    if (offset < m_nBufferLength) continue;
    offset = 0;
    m_nFillCount.store(fill + 1, std::memory_order_release);
    if (ISoundInputNotify* notify = m_pNotify.load()) notify->OnSoundInputFull();
  }
}

}  // namespace vidorra
