/*
 * Loads a whole sound file into memory and walks its RIFF chunks until it reaches the samples. The
 * format chunk has to come before the data chunk, because its fields decide whether the samples
 * are accepted. The caller's sound is replaced only on success; each failure sets a one-line error
 * instead.
 */
#include "tools/render/WaveFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace vidorra {
namespace {

// The top byte is widened to unsigned first, since shifting 0x80 or more by 24 would overflow an
// int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

bool ReadWaveFile(const std::string& path, WaveSound& sound, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read sound: " + path;
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a WAV file: " + path;
    return false;
  }
  bool haveFormat = false;
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  // Needing 8 bytes for the chunk header also keeps body within the file, so the subtraction below
  // cannot wrap.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint8_t* chunk = bytes.data() + at;
    const size_t size = Le32(chunk + 4);
    const size_t body = at + 8;
    const size_t available = std::min(size, bytes.size() - body);  // a cut data chunk keeps what is there
    if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16) {
      format = Le16(chunk + 8);
      channels = Le16(chunk + 10);
      rate = Le32(chunk + 12);
      bits = Le16(chunk + 22);
      if (format == kFormatExtensible && available >= 26) format = Le16(chunk + 8 + 24);  // the sub-format's tag
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) break;
      if (format != kFormatPcm || channels != 2 || rate != 48000 || bits != 16) {
        error = "unsupported sound format in " + path + " (" + std::to_string(rate) + " Hz, " + std::to_string(bits) +
                "-bit, " + std::to_string(channels) + " channel(s)): needs 48 kHz 16-bit stereo PCM";
        return false;
      }
      // Drops a trailing partial stereo frame of 4 bytes: 1003 available bytes give 1000. An empty
      // data chunk still succeeds, with no samples.
      sound.pcm.assign(bytes.begin() + static_cast<long>(body),
                       bytes.begin() + static_cast<long>(body + available - available % 4));
      return true;
    }
    // Chunks are padded to even length, so a size of 5 advances 8 + 6 = 14 bytes.
    at = body + size + (size & 1);
  }
  error = "no sound in WAV file: " + path;
  return false;
}

}  // namespace vidorra
