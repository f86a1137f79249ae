// The sound ring between a writer thread and a reader thread: every byte read is the next
// byte written, and nothing unread is overwritten, whatever the two threads' pace.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "recording/AudioRing.h"

using namespace vidorra;

TEST(AudioRingConcurrency, ReaderSeesTheWritersBytesInOrder) {
  CAudioRing ring(4000);  // small, so it wraps and fills often
  constexpr size_t kSlice = 96;
  constexpr size_t kTotal = 400000;
  std::atomic<bool> writing{true};
  uint64_t dropped = 0;
  std::vector<uint8_t> accepted;  // what the writer stored, in order
  accepted.reserve(kTotal);
  std::thread writer([&] {
    uint8_t next = 0;
    std::vector<uint8_t> block;
    for (size_t sent = 0; sent < kTotal;) {
      const size_t length = 4 * (1 + sent % 37);
      block.resize(length);
      for (auto& b : block) b = next++;
      const size_t stored = ring.Write(block.data(), length);
      accepted.insert(accepted.end(), block.begin(), block.begin() + static_cast<long>(stored));
      next = static_cast<uint8_t>(next - (length - stored));  // dropped bytes are sent again
      dropped += length - stored;
      sent += length;
    }
    writing = false;
  });
  std::vector<uint8_t> read;
  std::vector<uint8_t> slice(kSlice);
  while (writing || ring.GetUnreadBytes() > kSlice) {
    if (ring.ReadSlice(slice.data(), kSlice)) read.insert(read.end(), slice.begin(), slice.end());
  }
  writer.join();
  ASSERT_LE(read.size(), accepted.size());
  for (size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], static_cast<uint8_t>(i)) << "byte " << i;
  EXPECT_EQ(read.size() + ring.GetUnreadBytes(), accepted.size());
  EXPECT_EQ(ring.GetDroppedBytes(), dropped);
}
