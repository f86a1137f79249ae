// The recording's arithmetic: the sound ring, the pacing rule, the parameter record, the clock
// texts and the file names.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "recording/AudioRing.h"
#include "recording/MediaEncoder.h"
#include "recording/Pacing.h"
#include "recording/RecordNames.h"
#include "tests/support/ScopedEnvironment.h"

using namespace vidorra;

namespace {

// Checks the recording's calculations on plain values, with no recording running. The ring tests
// write counting bytes, so a lost, doubled or misplaced byte shows, and they follow the ring's
// counters beside the data. The pacing tests feed a list of wake times to a small model of the
// encoder's loop and count the periods it fills. The rest compare fixed inputs with exact bytes
// and texts. The slice is one picture period of sound: 48000 sample frames × 4 bytes / 20 = 9600.
constexpr size_t kSlice = 9600;

// The values wrap after 255: from 254 they run 254, 255, 0. A different first value tells one
// block from the next.
std::vector<uint8_t> Counting(size_t length, uint8_t first = 0) {
  std::vector<uint8_t> bytes(length);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST(AudioRing, SliceNeedsMoreThanASliceWaiting) {
  CAudioRing ring;
  std::vector<uint8_t> out(kSlice);
  ring.Write(Counting(9600).data(), 9600);
  // Exactly one slice is not enough, and the refusal takes nothing from the ring.
  EXPECT_FALSE(ring.ReadSlice(out.data(), kSlice));
  EXPECT_EQ(ring.GetUnreadBytes(), 9600u);

  CAudioRing more;
  const std::vector<uint8_t> block = Counting(9601);
  ASSERT_EQ(more.Write(block.data(), 9601), 9601u);
  ASSERT_TRUE(more.ReadSlice(out.data(), kSlice));
  EXPECT_EQ(0, std::memcmp(out.data(), block.data(), kSlice));
  EXPECT_EQ(more.GetUnreadBytes(), 1u);
  EXPECT_EQ(more.GetReadPosition(), kSlice);
  EXPECT_FALSE(more.ReadSlice(out.data(), kSlice));
}

TEST(AudioRing, BlockEndingAtTheRingsEndWrapsToZero) {
  CAudioRing ring;
  std::vector<uint8_t> written, read, slice(kSlice);
  const auto write = [&](const std::vector<uint8_t>& block) {
    ASSERT_EQ(ring.Write(block.data(), block.size()), block.size());
    written.insert(written.end(), block.begin(), block.end());
  };
  const auto drain = [&] {
    while (ring.ReadSlice(slice.data(), kSlice)) read.insert(read.end(), slice.begin(), slice.end());
  };
  write(Counting(kAudioRingBytes - 48000));
  drain();
  write(Counting(48000, 7));  // ends exactly at the ring's end
  // The two blocks add up to the ring's size, so the position is back at zero and not one past the
  // end.
  EXPECT_EQ(ring.GetWritePosition(), 0u);
  write(Counting(kSlice * 2, 99));
  drain();  // slices across the end come out in order
  ASSERT_LE(read.size(), written.size());
  EXPECT_EQ(read.size() + ring.GetUnreadBytes(), written.size());
  EXPECT_TRUE(std::equal(read.begin(), read.end(), written.begin()));
}

TEST(AudioRing, FullRingDropsWhatDoesNotFitAndKeepsUnreadSound) {
  CAudioRing ring(100);
  const std::vector<uint8_t> first = Counting(96);
  ASSERT_EQ(ring.Write(first.data(), 96), 96u);
  const std::vector<uint8_t> second = Counting(12, 200);
  EXPECT_EQ(ring.Write(second.data(), 12), 4u) << "only the room left, in whole sample frames";
  EXPECT_EQ(ring.GetDroppedBytes(), 8u);
  std::vector<uint8_t> out(96);
  // The 4 bytes accepted above make this read possible: 100 bytes wait, more than the 96 asked
  // for.
  ASSERT_TRUE(ring.ReadSlice(out.data(), 96));
  EXPECT_EQ(out, first) << "unread sound was never overwritten";

  ring.Clear();
  EXPECT_EQ(ring.GetUnreadBytes(), 0u);
  EXPECT_EQ(ring.GetDroppedBytes(), 0u);
  EXPECT_EQ(ring.GetWritePosition(), 0u);
  EXPECT_EQ(ring.GetReadPosition(), 0u);
}

// Plays the encoder thread's pacing over wakes (ms since the first): at each wake the periods
// due are filled, the newest with a picture and any it skipped with repeats.
struct Paced {
  long long pictures = 0;
  long long repeats = 0;
};
// periods counts those already filled. The wake at 0 ms has one period due; at 10 ms it is still
// one, so that wake is passed over; at 50 ms it is two, and the second picture is handed over.
Paced PlayPacing(const std::vector<int>& wakes) {
  Paced paced;
  long long periods = 0;
  for (int ms : wakes) {
    const long long due = PicturePeriodsDue(ms / 1000.0, 20.0);
    EXPECT_LE(periods, due) << "never ahead of the time";
    if (periods >= due) continue;
    paced.repeats += due - periods - 1;
    ++paced.pictures;
    periods = due;
  }
  return paced;
}

TEST(Pacing, TenMillisecondWakesForTenSecondsHandOverTwoHundredAndOnePictures) {
  std::vector<int> wakes;
  for (int ms = 0; ms <= 10000; ms += 10) wakes.push_back(ms);
  const Paced paced = PlayPacing(wakes);
  EXPECT_EQ(paced.pictures, 201);
  EXPECT_EQ(paced.repeats, 0);
}

TEST(Pacing, MissedPeriodsRepeatThePictureSoTheLengthIsKept) {
  // Wakes stop for half a second: the ten periods missed repeat the picture before them, and
  // the file stays as long as the time (41 periods for 2 s).
  std::vector<int> wakes;
  for (int ms = 0; ms <= 1000; ms += 10) wakes.push_back(ms);
  // The wake at 1000 ms filled period 21 and the one at 1500 ms finds 31 due: 9 repeats and one
  // new picture, then ten more by 2000 ms.
  for (int ms = 1500; ms <= 2000; ms += 10) wakes.push_back(ms);
  Paced paced = PlayPacing(wakes);
  EXPECT_EQ(paced.pictures + paced.repeats, 41);
  EXPECT_EQ(paced.repeats, 9);
  // An encoder that needs 170 ms a picture: a wake only every 170 ms, for 3 s.
  wakes.clear();
  // The last of the 18 wakes comes at 2890 ms with 58 periods due, so 40 of them are repeats.
  for (int ms = 0; ms <= 3000; ms += 170) wakes.push_back(ms);
  paced = PlayPacing(wakes);
  EXPECT_EQ(paced.pictures + paced.repeats, PicturePeriodsDue(wakes.back() / 1000.0, 20.0));
  EXPECT_EQ(paced.pictures, static_cast<long long>(wakes.size()));
}

TEST(EncoderParams, RecordBytes) {
  const EncoderParams params = MakeEncoderParams(640, 480);
  uint8_t bytes[sizeof(EncoderParams)];
  std::memcpy(bytes, &params, sizeof bytes);
  // Puts a field together from its lowest byte up. The top byte is shifted unsigned, since it can
  // reach the sign bit.
  const auto field = [&](size_t offset) {
    return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                static_cast<uint32_t>(bytes[offset + 3]) << 24);
  };
  const int32_t expected[] = {640, 480, 20, 1, 48000, 2, 0, 16, 640, 480, 24, 1, 48000, 2, 2000000, 128000, 1006, 2002, 100};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(field(i * 4), expected[i]) << "offset " << i * 4;
  // The 19 fields take 76 bytes; the rest of the record must be zero.
  for (size_t offset = 76; offset < sizeof bytes; ++offset) ASSERT_EQ(bytes[offset], 0) << "offset " << offset;
  EXPECT_EQ(sizeof bytes, 1144u);
  // 640 × 480 pixels at one and a half bytes each.
  EXPECT_EQ(PictureBytes(params), 460800);
  EXPECT_EQ(AudioSliceBytes(params), 9600);
}

TEST(RecordNames, ClockTexts) {
  // The hours run on past a day: 90000 s is 25:00:00, not 01:00:00.
  const struct {
    long long seconds;
    const char* text;
  } cases[] = {{0, "00:00:00"}, {1, "00:00:01"}, {59, "00:00:59"}, {60, "00:01:00"},
               {3725, "01:02:05"}, {86399, "23:59:59"}, {90000, "25:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(ClockText(c.seconds), c.text) << c.seconds;
}

TEST(RecordNames, FileNamesFromLocalTime) {
  // Declared before the environment so that it is destroyed after it; the other way round tzset
  // would read the test's zone and leave it to later tests.
  struct ZoneReset {
    ~ZoneReset() { ::tzset(); }  // after the environment below is given back
  } zoneReset;
  test::CScopedEnvironment environment;
  environment.Set("TZ", "UTC");
  ::tzset();
  std::tm when{};
  when.tm_year = 2011 - 1900;
  when.tm_mon = 4;
  when.tm_mday = 4;
  when.tm_hour = 17;
  when.tm_min = 3;
  when.tm_sec = 9;
  // timegm takes the fields as UTC whatever TZ says, so the same moment serves both zones.
  const std::time_t time = ::timegm(&when);
  const std::string stem = TimeStem(time);
  EXPECT_EQ(stem, "2011-05-04 17-03-09");
  EXPECT_EQ(RecordingFileName(stem), "2011-05-04 17-03-09.avi");
  EXPECT_EQ(SnapshotFileName(stem), "2011-05-04 17-03-09.jpg");
  EXPECT_EQ(PathInFolder("/home/u/Out", "a.avi"), "/home/u/Out/a.avi");
  EXPECT_EQ(PathInFolder("/", "a.avi"), "/a.avi");
  environment.Set("TZ", "Europe/Berlin");
  ::tzset();
  EXPECT_EQ(TimeStem(time), "2011-05-04 19-03-09") << "local time, summer time in Berlin";
}

}  // namespace
