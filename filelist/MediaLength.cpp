#include "filelist/MediaLength.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "filelist/AviLength.h"

namespace vidorra {
namespace {

// Boxes and elements read whole (a fragment's index, a cluster, the MP4's moov) are at most
// this large; a larger one is taken as damage. A recording's moov or fragment index is a few
// kilobytes, a half-second cluster of 640 × 480 pictures a few hundred.
constexpr uint64_t kMaxReadBytes = 64ull << 20;
// How many of the last fragments or clusters are tried for one with a whole sample.
constexpr int kTailTries = 4;

// A file read at offsets (pread); closed with the object.
class CFileBytes {
 public:
  explicit CFileBytes(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status{};
    if (m_fd >= 0 && ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode)) m_size = uint64_t(status.st_size);
  }
  ~CFileBytes() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CFileBytes(const CFileBytes&) = delete;
  CFileBytes& operator=(const CFileBytes&) = delete;

  uint64_t Size() const { return m_size; }
  // Exactly count bytes at offset, else false.
  bool Read(uint64_t offset, void* out, size_t count) const {
    if (m_fd < 0 || offset > m_size || count > m_size - offset) return false;
    auto* at = static_cast<uint8_t*>(out);
    while (count > 0) {
      const ssize_t got = ::pread(m_fd, at, count, off_t(offset));
      if (got <= 0) return false;
      at += got;
      offset += uint64_t(got);
      count -= size_t(got);
    }
    return true;
  }
  bool Read(uint64_t offset, uint64_t count, std::vector<uint8_t>& out) const {
    if (count > kMaxReadBytes) return false;
    out.resize(size_t(count));
    return Read(offset, out.data(), out.size());
  }

 private:
  int m_fd;
  uint64_t m_size = 0;
};

uint64_t BigEndian(const uint8_t* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// ---- MP4 ----

struct Box {
  uint32_t type = 0;
  uint64_t start = 0;  // of the header
  uint64_t body = 0;   // of the contents
  uint64_t end = 0;    // past the contents (may lie past the file's end when the file is cut)
};

constexpr uint32_t Tag(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint32_t(uint8_t(name[3]));
}

// The box whose header starts at offset in the file; false when no header fits before limit.
bool FileBoxAt(const CFileBytes& file, uint64_t offset, uint64_t limit, Box& box) {
  uint8_t header[16];
  if (limit < offset || limit - offset < 8 || !file.Read(offset, header, 8)) return false;
  uint64_t size = BigEndian(header, 4);
  box.type = uint32_t(BigEndian(header + 4, 4));
  box.start = offset;
  box.body = offset + 8;
  if (size == 1) {
    if (limit - offset < 16 || !file.Read(offset + 8, header + 8, 8)) return false;
    size = BigEndian(header + 8, 8);
    box.body = offset + 16;
  } else if (size == 0) {
    size = limit - offset;  // to the end of the file
  }
  if (size < box.body - offset || size > UINT64_MAX - offset) return false;
  box.end = offset + size;
  return true;
}

// The same for a box held in memory: [at, end) of bytes; false when none fits whole.
bool MemoryBoxAt(const std::vector<uint8_t>& bytes, size_t at, size_t end, Box& box) {
  if (end > bytes.size() || at > end || end - at < 8) return false;
  uint64_t size = BigEndian(&bytes[at], 4);
  box.type = uint32_t(BigEndian(&bytes[at + 4], 4));
  box.start = at;
  box.body = at + 8;
  if (size == 1) {
    if (end - at < 16) return false;
    size = BigEndian(&bytes[at + 8], 8);
    box.body = at + 16;
  } else if (size == 0) {
    size = end - at;
  }
  if (size < box.body - at || size > end - at) return false;
  box.end = at + size;
  return true;
}

// Calls visit(box) for each box held whole in [at, end) of bytes.
template <typename Visit>
void ForEachBox(const std::vector<uint8_t>& bytes, size_t at, size_t end, Visit visit) {
  Box box;
  while (MemoryBoxAt(bytes, at, end, box)) {
    visit(box);
    at = size_t(box.end);
  }
}

struct Mp4Track {
  uint32_t timescale = 0;  // mdhd
  uint64_t duration = 0;   // mdhd, in timescale units
  bool video = false;      // hdlr "vide"
  uint32_t defaultSampleDuration = 0;  // trex
  uint32_t defaultSampleSize = 0;      // trex
};

struct Mp4Movie {
  uint32_t timescale = 0;  // mvhd
  uint64_t duration = 0;   // mvhd
  bool fragmented = false;  // has mvex
  std::map<uint32_t, Mp4Track> tracks;  // by track ID
};

// A full box's version; its body past version and flags starts 4 bytes in.
uint8_t Version(const std::vector<uint8_t>& bytes, const Box& box) { return bytes[size_t(box.body)]; }
uint32_t Flags(const std::vector<uint8_t>& bytes, const Box& box) {
  return uint32_t(BigEndian(&bytes[size_t(box.body) + 1], 3));
}
bool Holds(const Box& box, uint64_t bytes) { return box.end - box.body >= bytes; }

// The timescale and duration of a movie or media header (mvhd, mdhd: the same layout up to them).
void ReadTimescaleAndDuration(const std::vector<uint8_t>& bytes, const Box& header, uint32_t& timescale,
                              uint64_t& duration) {
  if (!Holds(header, 4)) return;
  const bool wide = Version(bytes, header) == 1;
  if (!Holds(header, wide ? 32 : 20)) return;
  const size_t at = size_t(header.body) + (wide ? 20 : 12);
  timescale = uint32_t(BigEndian(&bytes[at], 4));
  duration = BigEndian(&bytes[at + 4], wide ? 8 : 4);
}

void ReadTrak(const std::vector<uint8_t>& bytes, const Box& trak, Mp4Movie& movie) {
  uint32_t id = 0;
  Mp4Track track;
  ForEachBox(bytes, size_t(trak.body), size_t(trak.end), [&](const Box& child) {
    if (child.type == Tag("tkhd") && Holds(child, 24)) {
      id = uint32_t(BigEndian(&bytes[size_t(child.body) + (Version(bytes, child) == 1 ? 20 : 12)], 4));
    } else if (child.type == Tag("mdia")) {
      ForEachBox(bytes, size_t(child.body), size_t(child.end), [&](const Box& media) {
        if (media.type == Tag("mdhd")) {
          ReadTimescaleAndDuration(bytes, media, track.timescale, track.duration);
        } else if (media.type == Tag("hdlr") && Holds(media, 12)) {
          track.video = BigEndian(&bytes[size_t(media.body) + 8], 4) == Tag("vide");
        }
      });
    }
  });
  if (id != 0) {
    Mp4Track& kept = movie.tracks[id];
    kept.timescale = track.timescale;
    kept.duration = track.duration;
    kept.video = track.video;
  }
}

void ReadMoov(const std::vector<uint8_t>& bytes, Mp4Movie& movie) {
  ForEachBox(bytes, 0, bytes.size(), [&](const Box& child) {
    if (child.type == Tag("mvhd")) {
      ReadTimescaleAndDuration(bytes, child, movie.timescale, movie.duration);
    } else if (child.type == Tag("trak")) {
      ReadTrak(bytes, child, movie);
    } else if (child.type == Tag("mvex")) {
      movie.fragmented = true;
      ForEachBox(bytes, size_t(child.body), size_t(child.end), [&](const Box& extends) {
        if (extends.type != Tag("trex") || !Holds(extends, 24)) return;
        const size_t at = size_t(extends.body);
        Mp4Track& track = movie.tracks[uint32_t(BigEndian(&bytes[at + 4], 4))];
        track.defaultSampleDuration = uint32_t(BigEndian(&bytes[at + 12], 4));
        track.defaultSampleSize = uint32_t(BigEndian(&bytes[at + 16], 4));
      });
    }
  });
}

// The end times (seconds) of the tracks in the fragment whose moof starts at moofStart: the
// decode time of the fragment (tfdt) plus the durations of its samples up to the last one whose
// data lies whole in the file. A track without such a sample is left out.
std::map<uint32_t, double> FragmentEnds(const CFileBytes& file, const Mp4Movie& movie, const Box& moofBox) {
  std::map<uint32_t, double> ends;
  std::vector<uint8_t> bytes;
  if (moofBox.end > file.Size() || !file.Read(moofBox.start, moofBox.end - moofBox.start, bytes)) return ends;
  const uint64_t moofStart = moofBox.start;
  const size_t bodyAt = size_t(moofBox.body - moofBox.start);
  uint64_t previousDataEnd = moofStart;
  bool firstTraf = true;
  ForEachBox(bytes, bodyAt, bytes.size(), [&](const Box& traf) {
    if (traf.type != Tag("traf")) return;
    uint32_t trackId = 0;
    uint32_t tfhdFlags = 0;
    uint64_t base = 0;
    uint32_t sampleDuration = 0, sampleSize = 0;
    bool hasTfhd = false, hasDecodeTime = false;
    uint64_t decodeTime = 0;
    ForEachBox(bytes, size_t(traf.body), size_t(traf.end), [&](const Box& child) {
      if (child.type == Tag("tfhd") && Holds(child, 8)) {
        hasTfhd = true;
        tfhdFlags = Flags(bytes, child);
        trackId = uint32_t(BigEndian(&bytes[size_t(child.body) + 4], 4));
        const auto found = movie.tracks.find(trackId);
        if (found != movie.tracks.end()) {
          sampleDuration = found->second.defaultSampleDuration;
          sampleSize = found->second.defaultSampleSize;
        }
        size_t at = size_t(child.body) + 8;
        const size_t end = size_t(child.end);
        if (tfhdFlags & 0x01) {
          if (end - at < 8) return;
          base = BigEndian(&bytes[at], 8);
          at += 8;
        } else {
          base = (tfhdFlags & 0x020000) || firstTraf ? moofStart : previousDataEnd;
        }
        if (tfhdFlags & 0x02) at += 4;
        if (tfhdFlags & 0x08) {
          if (end < at + 4) return;
          sampleDuration = uint32_t(BigEndian(&bytes[at], 4));
          at += 4;
        }
        if (tfhdFlags & 0x10) {
          if (end < at + 4) return;
          sampleSize = uint32_t(BigEndian(&bytes[at], 4));
        }
      } else if (child.type == Tag("tfdt") && Holds(child, 8)) {
        const bool wide = Version(bytes, child) == 1;
        if (wide && !Holds(child, 12)) return;
        decodeTime = BigEndian(&bytes[size_t(child.body) + 4], wide ? 8 : 4);
        hasDecodeTime = true;
      }
    });
    firstTraf = false;
    const auto track = movie.tracks.find(trackId);
    if (!hasTfhd || !hasDecodeTime || track == movie.tracks.end() || track->second.timescale == 0) return;
    // The runs: each sample's duration and size, its data from base + the run's offset on.
    uint64_t data = base;
    uint64_t time = decodeTime;
    bool whole = false;  // a sample of this fragment lies whole in the file
    ForEachBox(bytes, size_t(traf.body), size_t(traf.end), [&](const Box& run) {
      if (run.type != Tag("trun") || !Holds(run, 8)) return;
      const uint32_t flags = Flags(bytes, run);
      const uint64_t count = BigEndian(&bytes[size_t(run.body) + 4], 4);
      size_t at = size_t(run.body) + 8;
      const size_t end = size_t(run.end);
      if (flags & 0x01) {
        if (end < at + 4) return;
        data = base + uint64_t(int64_t(int32_t(BigEndian(&bytes[at], 4))));
        at += 4;
      }
      if (flags & 0x04) at += 4;
      const size_t fields = size_t(std::popcount(flags & 0xF00u)) * 4;
      for (uint64_t i = 0; i < count && end >= at + fields; ++i) {
        const size_t durationAt = at;
        const size_t sizeAt = at + ((flags & 0x100) ? 4 : 0);
        const uint64_t duration = (flags & 0x100) ? BigEndian(&bytes[durationAt], 4) : sampleDuration;
        const uint64_t size = (flags & 0x200) ? BigEndian(&bytes[sizeAt], 4) : sampleSize;
        at += fields;
        data += size;
        if (data > file.Size()) return;
        time += duration;
        whole = true;
      }
    });
    previousDataEnd = data;
    if (whole) ends[trackId] = double(time) / track->second.timescale;
  });
  return ends;
}

// The seconds of the track that times the file: the video track, else the longest.
std::optional<double> Timing(const std::map<uint32_t, double>& ends, const Mp4Movie& movie) {
  std::optional<double> video, longest;
  for (const auto& [id, seconds] : ends) {
    const auto track = movie.tracks.find(id);
    if (track != movie.tracks.end() && track->second.video && !video) video = seconds;
    if (!longest || seconds > *longest) longest = seconds;
  }
  return video ? video : longest;
}

}  // namespace

std::optional<double> ReadMp4Seconds(const std::string& path) {
  const CFileBytes file(path);
  Box box;
  if (!FileBoxAt(file, 0, file.Size(), box) || box.type != Tag("ftyp")) return std::nullopt;
  // The top-level boxes: moov, and the fragments (moof) after it.
  Mp4Movie movie;
  bool hasMoov = false;
  std::vector<Box> fragments;
  uint64_t at = box.end;
  // A whole fragmented file ends with the fragments' random access index (mfra, found through
  // the mfro box closing the file): its last entry names the last key fragment, where the walk
  // over the fragments may start.
  uint64_t lastIndexed = 0;
  uint8_t mfro[16];
  if (file.Size() >= 16 && file.Read(file.Size() - 16, mfro, 16) && BigEndian(mfro + 4, 4) == Tag("mfro")) {
    const uint64_t mfraSize = BigEndian(mfro + 12, 4);
    std::vector<uint8_t> mfra;
    if (mfraSize >= 16 && mfraSize <= file.Size() && file.Read(file.Size() - mfraSize, mfraSize, mfra)) {
      Box whole;
      if (MemoryBoxAt(mfra, 0, mfra.size(), whole) && whole.type == Tag("mfra")) {
        ForEachBox(mfra, size_t(whole.body), mfra.size(), [&](const Box& tfra) {
          if (tfra.type != Tag("tfra") || !Holds(tfra, 16)) return;
          const size_t body = size_t(tfra.body);
          const bool wide = Version(mfra, tfra) == 1;
          const uint32_t sizes = uint32_t(BigEndian(&mfra[body + 8], 4));
          const uint64_t count = BigEndian(&mfra[body + 12], 4);
          const size_t entry = (wide ? 16 : 8) + ((sizes >> 4 & 3) + 1) + ((sizes >> 2 & 3) + 1) + ((sizes & 3) + 1);
          if (count == 0 || (tfra.end - tfra.body - 16) / entry < count) return;
          const size_t last = body + 16 + size_t(count - 1) * entry;
          const uint64_t moof = BigEndian(&mfra[last + (wide ? 8 : 4)], wide ? 8 : 4);
          lastIndexed = std::max(lastIndexed, moof);
        });
      }
    }
  }
  while (FileBoxAt(file, at, file.Size(), box)) {
    if (box.type == Tag("moov") && !hasMoov) {
      std::vector<uint8_t> moov;
      if (box.end > file.Size() || !file.Read(box.body, box.end - box.body, moov)) return std::nullopt;
      ReadMoov(moov, movie);
      hasMoov = true;
      Box indexed;
      if (movie.fragmented && lastIndexed > box.end && FileBoxAt(file, lastIndexed, file.Size(), indexed) &&
          indexed.type == Tag("moof")) {
        at = lastIndexed;
        continue;
      }
    } else if (box.type == Tag("moof")) {
      fragments.push_back(box);
    }
    if (box.end >= file.Size()) break;
    at = box.end;
  }
  if (!hasMoov) return std::nullopt;
  if (!movie.fragmented) {
    std::map<uint32_t, double> ends;
    for (const auto& [id, track] : movie.tracks) {
      if (track.timescale > 0 && track.duration > 0) ends[id] = double(track.duration) / track.timescale;
    }
    if (const std::optional<double> seconds = Timing(ends, movie)) return seconds;
    if (movie.timescale > 0 && movie.duration > 0) return double(movie.duration) / movie.timescale;
    return std::nullopt;
  }
  // The newest fragment with a whole sample of the timing track; a fragment cut inside its
  // index, or before its first sample's data, gives way to the one before.
  int tries = 0;
  for (auto fragment = fragments.rbegin(); fragment != fragments.rend() && tries < kTailTries; ++fragment, ++tries) {
    if (const std::optional<double> seconds = Timing(FragmentEnds(file, movie, *fragment), movie)) return seconds;
  }
  return std::nullopt;
}

// ---- WebM ----

namespace {

constexpr uint32_t kEbml = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kInfo = 0x1549A966;
constexpr uint32_t kTimecodeScale = 0x2AD7B1;
constexpr uint32_t kDuration = 0x4489;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kTrackNumber = 0xD7;
constexpr uint32_t kTrackType = 0x83;
constexpr uint32_t kDefaultDuration = 0x23E383;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kTimecode = 0xE7;
constexpr uint32_t kSimpleBlock = 0xA3;
constexpr uint32_t kBlockGroup = 0xA0;
constexpr uint32_t kBlock = 0xA1;
constexpr uint32_t kBlockDuration = 0x9B;
constexpr uint64_t kUnknownSize = UINT64_MAX;

// The elements that may follow a cluster at the segment's level: where a cluster of unknown
// size ends.
bool IsSegmentChild(uint32_t id) {
  return id == kCluster || id == kInfo || id == kTracks || id == 0x1C53BB6B /* Cues */ ||
         id == 0x1254C367 /* Tags */ || id == 0x114D9B74 /* SeekHead */ || id == 0x1941A469 /* Attachments */ ||
         id == 0x1043A770 /* Chapters */;
}

struct Element {
  uint32_t id = 0;
  uint64_t start = 0;
  uint64_t body = 0;
  uint64_t size = kUnknownSize;  // of the body
  uint64_t End() const { return size == kUnknownSize ? kUnknownSize : body + size; }
};

// An EBML number of 1 to maxBytes bytes from read(offset, byte): the ID keeps its marker bit, a
// size drops it (all ones: unknown). false for a bad first byte or a read that fails.
template <typename ReadByte>
bool Number(ReadByte read, uint64_t& at, int maxBytes, bool keepMarker, uint64_t& value) {
  uint8_t first = 0;
  if (!read(at, first) || first == 0) return false;
  int length = 1;
  while (!(first & (0x80 >> (length - 1)))) ++length;
  if (length > maxBytes) return false;
  value = keepMarker ? first : first & (0xFF >> length);
  bool allOnes = value == uint64_t(0xFF >> length);
  for (int i = 1; i < length; ++i) {
    uint8_t byte = 0;
    if (!read(at + uint64_t(i), byte)) return false;
    value = value << 8 | byte;
    allOnes = allOnes && byte == 0xFF;
  }
  at += uint64_t(length);
  if (!keepMarker && allOnes) value = kUnknownSize;
  return true;
}

template <typename ReadByte>
bool ElementAt(ReadByte read, uint64_t at, Element& element) {
  element.start = at;
  uint64_t id = 0;
  if (!Number(read, at, 4, true, id) || !Number(read, at, 8, false, element.size)) return false;
  element.id = uint32_t(id);
  element.body = at;
  return true;
}

bool FileElementAt(const CFileBytes& file, uint64_t at, Element& element) {
  return ElementAt([&](uint64_t offset, uint8_t& byte) { return file.Read(offset, &byte, 1); }, at, element);
}

// Elements held whole in [at, end) of bytes.
template <typename Visit>
void ForEachElement(const std::vector<uint8_t>& bytes, uint64_t at, uint64_t end, Visit visit) {
  end = std::min<uint64_t>(end, bytes.size());
  const auto read = [&](uint64_t offset, uint8_t& byte) {
    if (offset >= end) return false;
    byte = bytes[size_t(offset)];
    return true;
  };
  Element element;
  while (at < end && ElementAt(read, at, element) && element.size != kUnknownSize &&
         element.size <= end - element.body) {
    visit(element);
    at = element.End();
  }
}

uint64_t Unsigned(const std::vector<uint8_t>& bytes, const Element& element) {
  return element.size <= 8 ? BigEndian(&bytes[size_t(element.body)], size_t(element.size)) : 0;
}

double Float(const std::vector<uint8_t>& bytes, const Element& element) {
  const uint64_t raw = Unsigned(bytes, element);
  if (element.size == 4) {
    float value;
    const uint32_t narrow = uint32_t(raw);
    std::memcpy(&value, &narrow, 4);
    return value;
  }
  if (element.size != 8) return 0.0;
  double value;
  std::memcpy(&value, &raw, 8);
  return value;
}

struct WebmTracks {
  uint64_t videoTrack = 0;             // 0: none
  uint64_t videoFrameNanoseconds = 0;  // its default duration, 0: not given
};

// The end (in timecode units) of the last whole block of the timing track in a cluster
// [body, body + bytes.size()) cut at the file's end: its time plus its duration (the block
// group's, the track's default, else the step from the block before).
std::optional<uint64_t> ClusterEnd(const std::vector<uint8_t>& bytes, const WebmTracks& tracks,
                                   uint64_t timecodeScale) {
  uint64_t clusterTime = 0;
  std::optional<int64_t> last, before;
  uint64_t lastDuration = 0;
  const auto block = [&](const Element& element, uint64_t duration) {
    uint64_t at = element.body;
    uint64_t track = 0;
    const auto read = [&](uint64_t offset, uint8_t& byte) {
      if (offset >= element.End()) return false;
      byte = bytes[size_t(offset)];
      return true;
    };
    if (!Number(read, at, 8, false, track) || element.End() - at < 3) return;
    if (tracks.videoTrack != 0 && track != tracks.videoTrack) return;
    const auto relative = int16_t(uint16_t(BigEndian(&bytes[size_t(at)], 2)));
    before = last;
    last = int64_t(clusterTime) + relative;
    lastDuration = duration;
  };
  ForEachElement(bytes, 0, bytes.size(), [&](const Element& element) {
    if (element.id == kTimecode) {
      clusterTime = Unsigned(bytes, element);
    } else if (element.id == kSimpleBlock) {
      block(element, 0);
    } else if (element.id == kBlockGroup) {
      uint64_t duration = 0;
      std::optional<Element> inner;
      ForEachElement(bytes, element.body, element.End(), [&](const Element& child) {
        if (child.id == kBlock) inner = child;
        if (child.id == kBlockDuration) duration = Unsigned(bytes, child);
      });
      if (inner) block(*inner, duration);
    }
  });
  if (!last || *last < 0) return std::nullopt;
  uint64_t duration = lastDuration;
  if (duration == 0 && tracks.videoTrack != 0 && tracks.videoFrameNanoseconds > 0 && timecodeScale > 0) {
    duration = (tracks.videoFrameNanoseconds + timecodeScale / 2) / timecodeScale;
  }
  if (duration == 0 && before && *last > *before) duration = uint64_t(*last - *before);
  return uint64_t(*last) + duration;
}

}  // namespace

std::optional<double> ReadWebmSeconds(const std::string& path) {
  const CFileBytes file(path);
  Element element;
  if (!FileElementAt(file, 0, element) || element.id != kEbml || element.size == kUnknownSize) return std::nullopt;
  if (!FileElementAt(file, element.End(), element) || element.id != kSegment) return std::nullopt;
  // A segment whose size was never written (a recording cut short) runs to the file's end.
  const uint64_t segmentEnd = std::min(element.End(), file.Size());
  uint64_t timecodeScale = 1'000'000;
  double duration = 0.0;
  WebmTracks tracks;
  std::vector<Element> clusters;
  std::vector<uint8_t> bytes;
  for (uint64_t at = element.body; at < segmentEnd && FileElementAt(file, at, element);) {
    if (element.id == kInfo || element.id == kTracks) {
      if (element.End() > segmentEnd || !file.Read(element.body, element.size, bytes)) break;
      if (element.id == kInfo) {
        ForEachElement(bytes, 0, bytes.size(), [&](const Element& child) {
          if (child.id == kTimecodeScale) timecodeScale = Unsigned(bytes, child);
          if (child.id == kDuration) duration = Float(bytes, child);
        });
        // A whole file gives its duration here, so its clusters need no walk.
        if (duration > 0.0 && timecodeScale > 0) return duration * double(timecodeScale) / 1e9;
      } else {
        ForEachElement(bytes, 0, bytes.size(), [&](const Element& entry) {
          if (entry.id != kTrackEntry) return;
          uint64_t number = 0, type = 0, frame = 0;
          ForEachElement(bytes, entry.body, entry.End(), [&](const Element& child) {
            if (child.id == kTrackNumber) number = Unsigned(bytes, child);
            if (child.id == kTrackType) type = Unsigned(bytes, child);
            if (child.id == kDefaultDuration) frame = Unsigned(bytes, child);
          });
          if (type == 1 && tracks.videoTrack == 0) tracks = WebmTracks{number, frame};
        });
      }
    } else if (element.id == kCluster) {
      if (element.size == kUnknownSize) {
        // Its end is where the next element of the segment's level starts.
        uint64_t child = element.body;
        Element inner;
        while (child < segmentEnd && FileElementAt(file, child, inner) && !IsSegmentChild(inner.id) &&
               inner.size != kUnknownSize && inner.size <= segmentEnd - inner.body) {
          child = inner.End();
        }
        element.size = child - element.body;
      }
      clusters.push_back(element);
    }
    if (element.size == kUnknownSize || element.End() >= segmentEnd) break;
    at = element.End();
  }
  if (timecodeScale == 0) return std::nullopt;
  int tries = 0;
  for (auto cluster = clusters.rbegin(); cluster != clusters.rend() && tries < kTailTries; ++cluster, ++tries) {
    const uint64_t end = std::min(cluster->End(), file.Size());
    if (!file.Read(cluster->body, end - cluster->body, bytes)) continue;
    if (const std::optional<uint64_t> last = ClusterEnd(bytes, tracks, timecodeScale)) {
      return double(*last) * double(timecodeScale) / 1e9;
    }
  }
  return std::nullopt;
}

std::optional<double> ReadMediaSeconds(const std::string& path) {
  uint8_t head[12] = {};
  {
    const CFileBytes file(path);
    if (!file.Read(0, head, sizeof head)) return std::nullopt;
  }
  if (std::memcmp(head, "RIFF", 4) == 0) return ReadAviSeconds(path);
  if (std::memcmp(head + 4, "ftyp", 4) == 0) return ReadMp4Seconds(path);
  if (BigEndian(head, 4) == kEbml) return ReadWebmSeconds(path);
  return std::nullopt;
}

}  // namespace vidorra
