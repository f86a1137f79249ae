/*
 * Builds the list of capture devices from ALSA's name hints and measures the peak of one chosen
 * device. ListMicrophones filters the hints by direction, by name and by what CWaveSoundDevice
 * accepts, then orders the rest by Rank. For the meter, Start registers the object before the
 * capture begins, the capture thread reads blocks in OnSoundInputFull, and the peak reaches the
 * owner through an atomic. The callback uses the device pointer without a lock, so the capture has
 * to end before that pointer changes.
 */
#include "recording/Microphones.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>

#include "recording/WaveSoundDevice.h"

namespace vidorra {

namespace {

// The hint's value for id ("NAME", "DESC", "IOID"), empty when it has none.
std::string HintValue(const void* hint, const char* id) {
  // ALSA returns a malloc'ed string that the caller owns, so it is copied and then released with
  // free.
  char* value = snd_device_name_get_hint(hint, id);
  if (value == nullptr) return {};
  std::string text(value);
  std::free(value);
  return text;
}

// ALSA's converters and playback-only plugins, which hints list without a direction: no
// microphone the user would pick.
bool IsNoMicrophone(const std::string& name) {
  static const char* const kNames[] = {"null", "lavrate", "samplerate", "speexrate", "jack", "oss", "speex",
                                       "upmix", "vdownmix", "usbstream"};
  static const char* const kPrefixes[] = {"surround", "iec958", "hdmi", "dmix", "front:", "rear:", "center_lfe:",
                                          "side:", "usbstream:"};
  // These match the whole name only, while the prefixes below also catch names with arguments:
  // "hdmi:CARD=0" is dropped by "hdmi".
  for (const char* known : kNames)
    if (name == known) return true;
  for (const char* prefix : kPrefixes)
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

// Sorts the sound servers right after "default", the rest in ALSA's order.
int Rank(const std::string& name) {
  if (name == "default") return 0;
  if (name == "pulse" || name == "pipewire") return 1;
  return 2;
}

}  // namespace

std::vector<SMicrophone> ListMicrophones() {
  std::vector<SMicrophone> list;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) == 0 && hints != nullptr) {
    for (void** hint = hints; *hint != nullptr; ++hint) {
      const std::string name = HintValue(*hint, "NAME");
      const std::string direction = HintValue(*hint, "IOID");
      if (name.empty() || IsNoMicrophone(name) || (!direction.empty() && direction != "Input")) continue;
      if (CWaveSoundDevice::AlsaDeviceName(name.c_str()).empty()) continue;  // not one the capture opens
      std::string description = HintValue(*hint, "DESC");
      // Without a line break find gives npos, and substr then keeps the whole text.
      description = description.substr(0, description.find('\n'));
      const bool known = std::any_of(list.begin(), list.end(), [&](const SMicrophone& m) { return m.name == name; });
      if (!known) list.push_back({name, description.empty() ? name : description});
    }
    snd_device_name_free_hint(hints);
  }
  // This also covers failed hints, so the list is never empty.
  if (std::none_of(list.begin(), list.end(), [](const SMicrophone& m) { return m.name == "default"; })) {
    list.insert(list.begin(), SMicrophone{"default", "The system's default microphone"});
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const SMicrophone& a, const SMicrophone& b) { return Rank(a.name) < Rank(b.name); });
  return list;
}

float PeakOf(const int16_t* samples, size_t count) {
  int peak = 0;
  // Widened to int first, because the magnitude of -32768 does not fit in 16 bits; its 32768 /
  // 32767 is then capped at 1.
  for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  return std::min(1.0f, static_cast<float>(peak) / 32767.0f);
}

CMicrophoneLevel::CMicrophoneLevel(IAlsaCalls* calls) : m_pCalls(calls) {}

CMicrophoneLevel::~CMicrophoneLevel() { Stop(); }

bool CMicrophoneLevel::Start(const std::string& device) {
  Stop();
  m_pDevice = std::make_unique<CWaveSoundDevice>(kLevelBlockMs, m_pCalls);
  m_pDevice->SetInputNotify(this);
  if (!m_pDevice->OpenInput(device.c_str()) || !m_pDevice->StartInput()) {
    // The reason has to be fetched before the reset destroys the device that holds it.
    m_strProblem = m_pDevice->GetProblem();
    if (m_strProblem.empty()) m_strProblem = "the sound device \"" + device + "\" cannot be opened";
    m_pDevice.reset();
    return false;
  }
  m_strProblem.clear();
  m_bListening = true;
  return true;
}

void CMicrophoneLevel::Stop() {
  if (m_pDevice) m_pDevice->StopInput();  // joins the capture thread
  m_pDevice.reset();
  m_bListening = false;
  // Cleared only after the join, so a last block cannot put an old peak back.
  m_peak.store(0.0f);
}

std::string CMicrophoneLevel::GetProblem() const { return m_strProblem; }

void CMicrophoneLevel::OnSoundInputFull() {
  // Every block waiting is read; the newest one's peak is kept.
  while (m_pDevice->ReadInput(&m_block)) {
    m_peak.store(PeakOf(reinterpret_cast<const int16_t*>(m_block.GetData()), static_cast<size_t>(m_block.GetSampleCount())));
  }
}

}  // namespace vidorra
