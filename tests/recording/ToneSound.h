#pragma once
// A 440 Hz stereo tone as 16-bit interleaved PCM at 48 kHz, continuous across calls (tests).

#include <cmath>
#include <cstdint>
#include <vector>

namespace vidorra::test {

class CToneSound {
 public:
  // The next frames sample frames of the tone.
  std::vector<uint8_t> Next(size_t frames) {
    std::vector<uint8_t> bytes(frames * 4);
    auto* samples = reinterpret_cast<int16_t*>(bytes.data());
    for (size_t i = 0; i < frames; ++i, ++m_nFrame) {
      const auto value = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(m_nFrame) / 48000.0));
      samples[2 * i] = value;
      samples[2 * i + 1] = value;
    }
    return bytes;
  }

 private:
  uint64_t m_nFrame = 0;
};

}  // namespace vidorra::test
