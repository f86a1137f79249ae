#pragma once
// Reads the sound of a WAV file for the offline renderer: 48 kHz 16-bit stereo PCM only.

#include <cstdint>
#include <string>
#include <vector>

namespace vidorra {

struct WaveSound {
  std::vector<uint8_t> pcm;  // interleaved 16-bit little-endian stereo
};

// False with a one-line reason when the file cannot be read or holds another format.
bool ReadWaveFile(const std::string& path, WaveSound& sound, std::string& error);

}  // namespace vidorra
