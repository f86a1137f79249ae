#pragma once
// CAudioRing: the recording's sound between the sound capture thread, which stores each
// captured block, and the encoder thread, which takes fixed slices out. One writer, one reader; the
// unread count is the only shared counter (atomic). The writer never overwrites unread bytes:
// what does not fit is dropped (and counted); a block cut short keeps whole sample frames.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vidorra {

// 2,000,000 bytes: about 10.4 s of 48 kHz 16-bit stereo.
inline constexpr size_t kAudioRingBytes = 2'000'000;
// One sample frame of 16-bit stereo.
inline constexpr size_t kAudioFrameBytes = 4;

class CAudioRing {
 public:
  explicit CAudioRing(size_t capacity = kAudioRingBytes);

  // Zeroes the ring and its positions. Only while neither a writer nor a reader runs.
  void Clear();
  // Writer thread: stores as much of data as fits; returns the bytes stored.
  size_t Write(const uint8_t* data, size_t length);
  // Reader thread: when more than slice bytes wait (exactly slice is not enough), copies slice
  // bytes into out, gives their room back and returns true.
  bool ReadSlice(uint8_t* out, size_t slice);

  size_t GetUnreadBytes() const { return m_nUnread.load(std::memory_order_acquire); }
  size_t GetCapacity() const { return m_buffer.size(); }
  // Writer's and reader's positions (each read by its own thread, or by tests at rest).
  size_t GetWritePosition() const { return m_nWrite; }
  size_t GetReadPosition() const { return m_nRead; }
  // Bytes dropped because the ring was full, since the last Clear (writer thread).
  uint64_t GetDroppedBytes() const { return m_nDropped; }

 private:
  std::vector<uint8_t> m_buffer;
  size_t m_nWrite = 0;  // writer thread only
  size_t m_nRead = 0;   // reader thread only
  uint64_t m_nDropped = 0;  // writer thread only
  std::atomic<size_t> m_nUnread{0};  // +stored by the writer, −slice by the reader
};

}  // namespace vidorra
