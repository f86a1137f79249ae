#include "filelist/AviLength.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace vidorra {
namespace {

// The headers sit at the start of the file (ffmpeg reserves a few kilobytes for the indexes
// of long recordings behind them).
constexpr size_t kHeaderBytes = 64 * 1024;

uint32_t Le32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool Is(const uint8_t* bytes, const char* fourcc) { return std::memcmp(bytes, fourcc, 4) == 0; }

struct Lengths {
  std::optional<double> video;  // from the first video stream header
  std::optional<double> main;   // from the main header
};

// Walks the chunks in [begin, end), entering the LISTs whose headers matter.
void Walk(const uint8_t* begin, const uint8_t* end, Lengths& lengths) {
  const uint8_t* at = begin;
  while (end - at >= 8) {
    const uint32_t size = Le32(at + 4);
    const uint8_t* body = at + 8;
    const uint8_t* bodyEnd = size <= static_cast<size_t>(end - body) ? body + size : end;
    if (Is(at, "LIST") && bodyEnd - body >= 4) {
      if (Is(body, "hdrl") || Is(body, "strl")) Walk(body + 4, bodyEnd, lengths);
    } else if (Is(at, "avih") && bodyEnd - body >= 20) {
      const uint32_t microSecondsPerFrame = Le32(body);
      const uint32_t frames = Le32(body + 16);
      if (microSecondsPerFrame > 0 && frames > 0) lengths.main = frames * (microSecondsPerFrame / 1e6);
    } else if (Is(at, "strh") && bodyEnd - body >= 36 && Is(body, "vids") && !lengths.video) {
      const uint32_t scale = Le32(body + 20);
      const uint32_t rate = Le32(body + 24);
      const uint32_t length = Le32(body + 32);
      if (scale > 0 && rate > 0 && length > 0) lengths.video = static_cast<double>(length) * scale / rate;
    }
    if (bodyEnd == end) break;
    at = bodyEnd + (size & 1);  // chunks are padded to an even length
  }
}

}  // namespace

std::optional<double> ReadAviSeconds(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes(kHeaderBytes);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(file.gcount()));
  if (bytes.size() < 12 || !Is(bytes.data(), "RIFF") || !Is(bytes.data() + 8, "AVI ")) return std::nullopt;
  Lengths lengths;
  Walk(bytes.data() + 12, bytes.data() + bytes.size(), lengths);
  return lengths.video ? lengths.video : lengths.main;
}

}  // namespace vidorra
