// Effect packages: byte layout, tag and attach-info rules, blocks, round trips, and
// packages that lie about their counts or sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "effects/EffectFile.h"
#include "tests/support/TempFolder.h"

// Records the largest allocation while g_trackAllocations is set, so that the tests can
// show a lying package never makes the reader allocate what the file does not hold.
namespace {
// Read by the global operator new below, so it affects the whole test binary. A test switches it
// on just around the calls it measures and off again before its own assertions allocate anything.
std::atomic<bool> g_trackAllocations{false};
// Holds a maximum that only rises, so a test must set it back to 0 before each measured section;
// otherwise the peak of an earlier section would be reported again.
std::atomic<size_t> g_largestAllocation{0};
}  // namespace

namespace {
// Common core of the replaced operator new forms. It must not allocate through new itself, since
// that would come straight back here. Failure is a null result: the throwing forms turn it into
// std::bad_alloc, the nothrow forms hand it on.
void* TrackedAllocate(std::size_t size) noexcept {
  if (g_trackAllocations.load(std::memory_order_relaxed)) {
    size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    // A failed exchange reloads seen with the current maximum and the comparison runs again. With
    // size 500 and seen 300, if another thread stores 800 first, the exchange fails, seen becomes
    // 800 and the loop ends without lowering the record.
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
  }
  // malloc(0) may return null, which the callers would take for exhausted memory. operator new has
  // to give a non-null pointer even for size 0, hence the one byte.
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// Every plain form, so that allocation and release always pair malloc with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // The standard requires the throwing form to report failure by exception; callers of plain new
  // do not test for null.
  if (void* p = TrackedAllocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = TrackedAllocate(size)) return p;
  throw std::bad_alloc();
}
// The nothrow forms go through the same tracking, so an allocation made with std::nothrow inside a
// measured section counts too.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TrackedAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TrackedAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms ignore the size, because free finds the block's extent by itself. They are
// replaced along with the others so that no block from malloc reaches a library version of delete.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vidorra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The offset counts bytes from the start of the file and is not checked, so offset + 4 must not
// exceed bytes.size(); the tests assert the size first. The byte order is whatever CBinFile uses.
int32_t IntAt(const Bytes& bytes, size_t offset) {
  return CBinFile::DecodeInt32(bytes.data() + offset);
}
void SetIntAt(Bytes& bytes, size_t offset, int32_t value) {
  CBinFile::EncodeInt32(value, bytes.data() + offset);
}

// gtest builds a new fixture object for each test, so files written by one test are not expected
// by another. The static helpers need no fixture state beyond the path they are given.
class EffectFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running. With an empty folder path, PathOf
    // would yield bare file names and the tests would write into the current directory.
    ASSERT_FALSE(m_folder.Path().empty());
    m_dir = m_folder.Path();
  }

  std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

  // A file that cannot be opened gives an empty vector, not an error, because the iterator of a
  // failed stream is at its end at once. The size checks in the tests catch that case.
  static Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::string& path, const Bytes& bytes) {
    // Truncation matters where a test rewrites the same path with fewer bytes: an old tail would
    // otherwise stay behind and change what the size checks of the reader see.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // A default-constructed Package is already writable: no frames, no quads, two empty blocks and
  // no texts.
  struct Package {
    EffectDescriptor descriptor;
    Bytes block1, block2, block3;
    // Separates "block 3 not written at all" from "block 3 written with length 0"; the anchor test
    // uses the second with its case of length 0.
    bool writeBlock3 = false;
    std::vector<std::string> attachInfos;
  };

  // Writes a package the way an authoring tool does; true when every step succeeded.
  static bool Write(const std::string& path, const Package& p) {
    CEffectFile file;
    // The descriptor goes in before Open, because opening a new file for writing lays down the
    // header from it. The blocks follow in the order in which they lie in the file, and the first
    // failing step skips the rest.
    bool ok = file.SetDescriptor(p.descriptor) && file.Open(path.c_str(), false) &&
              file.WriteBlock1(static_cast<int32_t>(p.block1.size()), p.block1.data()) &&
              file.WriteBlock2(static_cast<int32_t>(p.block2.size()), p.block2.data());
    if (ok && p.writeBlock3) {
      ok = file.WriteBlock3(static_cast<int32_t>(p.block3.size()), p.block3.data());
    }
    // Passing the text through "%s" keeps a percent sign in it from being read as a format. A text
    // that finds no room in the header area still counts as success here, as the test for dropped
    // texts relies on.
    for (const std::string& text : p.attachInfos) ok = ok && file.PutAttachInfo("%s", text.c_str());
    // Close stands first so that it runs even when an earlier step failed; in the other order a
    // failure would skip it.
    return file.Close() && ok;
  }

  // Open + LoadDescriptor + Close, the loader's sequence; null descriptor on failure.
  static bool Load(const std::string& path, EffectDescriptor* out = nullptr) {
    CEffectFile file;
    if (!file.Open(path.c_str(), true)) return false;
    const EffectDescriptor* d = file.LoadDescriptor();
    // The copy is taken while the file is open. When loading fails, out keeps what the caller had
    // in it.
    if (d != nullptr && out != nullptr) *out = *d;
    file.Close();
    return d != nullptr;
  }

  // Every scalar field a distinct value, N frames and M quads.
  static EffectDescriptor Distinct(int32_t n, int32_t m) {
    // Builds a descriptor in which a swapped or shifted field shows up as a wrong number. The
    // arrays match the counts, which SetDescriptor insists on.
    EffectDescriptor d;
    // The thirty scalars get 1000 to 1029 in the order of the list, so nPackageType is 1000 and
    // nQuadScale, the seventeenth, is 1016. The two counts are left out of the list because they
    // must keep their real values.
    int32_t v = 1000;
    for (int32_t* f : {&d.nPackageType, &d.nReserved1, &d.nDistortion, &d.nFilter, &d.nAnchorMode,
                       &d.nCoordMode, &d.nWidth, &d.nHeight, &d.nWidthPercent, &d.nHeightPercent,
                       &d.bPlayOnce, &d.nPosX, &d.nPosY, &d.nReserved2, &d.nReserved3,
                       &d.bRandomPosition, &d.nQuadScale, &d.nGridColumns, &d.nGridRows,
                       &d.nShiftRed, &d.nShiftGreen, &d.nShiftBlue, &d.nBrightness, &d.nSaturation,
                       &d.nContrast, &d.nRotation, &d.nKernelOffset, &d.nKernelFactor,
                       &d.nReserved4, &d.nReserved5}) {
      *f = v++;
    }
    d.nFrameCount = n;
    d.nQuadCount = m;
    // Negative durations (−10, −20, ...) cannot be mistaken for a scalar or a kernel value.
    for (int32_t i = 0; i < n; ++i) d.aFrameDurations.push_back(-(i + 1) * 10);
    for (int32_t k = 0; k < m; ++k) {
      EffectQuad a, r;
      for (int i = 0; i < 4; ++i) {
        // The relative quads are the negated absolute ones, so reading one set for the other is
        // noticed. Quad 1, point 2 gives (104, 105) and (−104, −105).
        a.p[i] = QuadPoint{k * 100 + i * 2, k * 100 + i * 2 + 1};
        r.p[i] = QuadPoint{-(k * 100 + i * 2), -(k * 100 + i * 2 + 1)};
      }
      d.aQuadsAbsolute.push_back(a);
      d.aQuadsRelative.push_back(r);
    }
    for (int i = 0; i < 9; ++i) d.aKernel3[i] = 300 + i;
    for (int i = 0; i < 25; ++i) d.aKernel5[i] = 500 + i;
    return d;
  }

  vidorra::test::CTempFolder m_folder;
  fs::path m_dir;
};

// Offsets of the layout, checked field by field for N frames and M quads.
void ExpectLayout(const Bytes& bytes, const EffectDescriptor& d, int32_t b1, int32_t b2,
                  int32_t b3) {
  const size_t n = d.aFrameDurations.size(), m = d.aQuadsAbsolute.size();
  // s is the size of the durations, q that of both quad sets: 2 sets of 4 points of 2 coordinates
  // of 4 bytes make 64 per quad. With N = 2 and M = 1, s is 8 and q is 64, so nPosX lies at 84 and
  // nGridColumns at 176.
  const size_t s = 4 * n, q = 64 * m;
  // Guards the unchecked reads below. Being fatal, it leaves this helper, but the calling test
  // goes on.
  ASSERT_GE(bytes.size(), 4096u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "EFT             ");
  // Fields before the durations have fixed offsets, those behind them move by s, and those behind
  // the quads by s + q. The kernels are sampled at both ends: 140 + 4·8 = 172 for the 3 × 3 one
  // and 176 + 4·24 = 272 for the 5 × 5 one.
  const std::vector<std::pair<size_t, int32_t>> table = {
      {16, b1}, {20, b2}, {24, b3},
      {28, d.nPackageType}, {32, d.nReserved1}, {36, d.nDistortion}, {40, d.nFilter},
      {44, d.nAnchorMode}, {48, d.nFrameCount}, {52, d.nCoordMode}, {56, d.nWidth},
      {60, d.nHeight}, {64, d.nWidthPercent}, {68, d.nHeightPercent}, {72, d.bPlayOnce},
      {76 + s, d.nPosX}, {80 + s, d.nPosY}, {84 + s, d.nReserved2}, {88 + s, d.nReserved3},
      {92 + s, d.bRandomPosition}, {96 + s, d.nQuadCount}, {100 + s, d.nQuadScale},
      {104 + s + q, d.nGridColumns}, {108 + s + q, d.nGridRows}, {112 + s + q, d.nShiftRed},
      {116 + s + q, d.nShiftGreen}, {120 + s + q, d.nShiftBlue}, {124 + s + q, d.nBrightness},
      {128 + s + q, d.nSaturation}, {132 + s + q, d.nContrast}, {136 + s + q, d.nRotation},
      {140 + s + q, d.aKernel3[0]}, {172 + s + q, d.aKernel3[8]}, {176 + s + q, d.aKernel5[0]},
      {272 + s + q, d.aKernel5[24]}, {276 + s + q, d.nKernelOffset},
      {280 + s + q, d.nKernelFactor}, {284 + s + q, d.nReserved4}, {288 + s + q, d.nReserved5}};
  for (const auto& [offset, value] : table) EXPECT_EQ(IntAt(bytes, offset), value) << "offset " << offset;
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(IntAt(bytes, 76 + 4 * i), d.aFrameDurations[i]);
  // All absolute quads come first, then all relative ones, so the second set starts 32·m bytes
  // later. With N = 2 and M = 1 the absolute quad fills 112 to 143 and the relative one begins at
  // 144.
  for (size_t k = 0; k < m; ++k) {
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(IntAt(bytes, 104 + s + 32 * k + 8 * i), d.aQuadsAbsolute[k].p[i].x);
      EXPECT_EQ(IntAt(bytes, 108 + s + 32 * k + 8 * i), d.aQuadsAbsolute[k].p[i].y);
      EXPECT_EQ(IntAt(bytes, 104 + s + 32 * m + 32 * k + 8 * i), d.aQuadsRelative[k].p[i].x);
      EXPECT_EQ(IntAt(bytes, 108 + s + 32 * m + 32 * k + 8 * i), d.aQuadsRelative[k].p[i].y);
    }
  }
}

TEST_F(EffectFileTest, LayoutPutsEveryFieldAtItsOffsetAndTheAttachListBehindTheRecord) {
  struct Case { int32_t n, m; };
  // Two quads are needed to tell grouped sets from interleaved ones: with M = 1 both arrangements
  // give the same bytes. The empty case fixes the offsets without any variable part.
  for (const Case c : {Case{0, 0}, Case{2, 1}, Case{3, 2}}) {
    SCOPED_TRACE("N=" + std::to_string(c.n) + " M=" + std::to_string(c.m));
    Package p;
    p.descriptor = Distinct(c.n, c.m);
    p.block1 = {1, 2, 3};
    p.block2 = {9, 9, 9, 9, 9};
    p.block3 = Bytes(16, 7);
    p.writeBlock3 = true;
    p.attachInfos = {"abc", "hello world"};
    const std::string path = PathOf("layout.eft");
    ASSERT_TRUE(Write(path, p));
    const Bytes bytes = ReadBytes(path);
    // Block lengths of 3 and 5 would expose padding between blocks, since neither is a multiple of
    // 4.
    ASSERT_EQ(bytes.size(), 4096u + 3 + 5 + 16);
    ExpectLayout(bytes, p.descriptor, 3, 5, 16);

    // The record ends at 292 + s + q, for instance at 432 with N = 3 and M = 2. An entry is a
    // 4-byte length and the text without a terminator, so "abc" takes 7 bytes and the next length
    // follows at list + 7, unaligned.
    const size_t list = 292 + 4 * c.n + 64 * c.m;
    EXPECT_EQ(IntAt(bytes, list), 3);
    EXPECT_EQ(std::string(bytes.begin() + list + 4, bytes.begin() + list + 7), "abc");
    EXPECT_EQ(IntAt(bytes, list + 7), 11);
    EXPECT_EQ(std::string(bytes.begin() + list + 11, bytes.begin() + list + 22), "hello world");
    // The zeros are more than filler: the first four behind the last text read as length 0, which
    // ends the list. The fatal form stops at the first stray byte instead of reporting thousands.
    for (size_t i = list + 22; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << "padding at " << i;
    EXPECT_EQ(Bytes(bytes.begin() + 4096, bytes.end()),
              (Bytes{1, 2, 3, 9, 9, 9, 9, 9, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
  }
}

TEST_F(EffectFileTest, RoundTripGivesBackDescriptorBlocksAnchorAndAttachInfos) {
  Package p;
  p.descriptor = Distinct(3, 2);
  p.block1 = Bytes(37, 0xAB);
  p.block2 = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6};
  p.block3 = Bytes(16);
  // Negative and extreme coordinates show that the anchor comes back as stored, neither clamped
  // nor rejected at this level.
  CBinFile::EncodeInt32(-3, p.block3.data());
  CBinFile::EncodeInt32(40, p.block3.data() + 4);
  CBinFile::EncodeInt32(INT32_MAX, p.block3.data() + 8);
  CBinFile::EncodeInt32(INT32_MIN, p.block3.data() + 12);
  p.writeBlock3 = true;
  p.attachInfos = {"first", "second"};
  const std::string path = PathOf("round.eft");
  ASSERT_TRUE(Write(path, p));

  CEffectFile file;
  ASSERT_TRUE(file.Open(path.c_str(), true));
  // The block sizes are known from Open on, before LoadDescriptor has run.
  EXPECT_EQ(file.Block1Size(), 37);
  EXPECT_EQ(file.Block2Size(), 10);
  EXPECT_EQ(file.Block3Size(), 16);
  const EffectDescriptor* d = file.LoadDescriptor();
  ASSERT_NE(d, nullptr);
  // LoadDescriptor fills in more than the stored record: the anchor from block 3, the first attach
  // text, and size and bytes of the picture from block 2. Those four are set by hand; everything
  // else has to equal what was written.
  EffectDescriptor expected = p.descriptor;
  expected.rcAnchor = AnchorRect{-3, 40, INT32_MAX, INT32_MIN};
  expected.pszAttachInfo = "first";
  expected.nImageSize = 10;
  expected.pImageData = p.block2;
  EXPECT_EQ(*d, expected);

  Bytes block1(37);
  // Block 1 is read after LoadDescriptor has already fetched the picture behind it, so the read
  // must find its own position and not continue from the last one.
  EXPECT_TRUE(file.ReadBlock1(37, block1.data()));
  EXPECT_EQ(block1, p.block1);
  // Rewinding puts the cursor on the first text whatever LoadDescriptor did with it. Past the last
  // text the result is null, not an empty string.
  ASSERT_TRUE(file.RewindAttachInfos());
  EXPECT_STREQ(file.GetNextAttachInfo(), "first");
  EXPECT_STREQ(file.GetNextAttachInfo(), "second");
  EXPECT_EQ(file.GetNextAttachInfo(), nullptr);

  EXPECT_TRUE(file.Close());
  // A second Close reports false, and the calls that need an open file answer with 0 or null
  // instead of values left from the closed one.
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(file.Block2Size(), 0);
  EXPECT_EQ(file.GetNextAttachInfo(), nullptr);
  EXPECT_EQ(file.LoadDescriptor(), nullptr);
  EXPECT_EQ(file.Descriptor(), expected);  // the descriptor outlives Close
}

TEST_F(EffectFileTest, OpenChecksTheWholeSixteenByteTag) {
  Package p;
  const std::string path = PathOf("tag.eft");
  ASSERT_TRUE(Write(path, p));
  const Bytes good = ReadBytes(path);
  // Covers a wrong last byte, a NUL and a tab in place of a blank, lower case and a shifted tag.
  // The NUL string needs its explicit length of 16: built from the literal alone it would end
  // after "EFT", and the 16-byte copy below would read beyond it.
  const std::vector<std::string> badTags = {
      std::string("EFT            X"), std::string("EFT\0            ", 16),
      std::string("eft             "), std::string("EFT\t            "),
      std::string(" EFT            ")};
  for (const std::string& tag : badTags) {
    Bytes bytes = good;
    // Everything behind the tag stays valid, so a refusal can only come from the tag.
    std::memcpy(bytes.data(), tag.data(), 16);
    WriteBytes(path, bytes);
    ::testing::internal::CaptureStdout();
    CEffectFile file;
    EXPECT_FALSE(file.Open(path.c_str(), true)) << tag;
    EXPECT_FALSE(file.IsOpen());
    // The message is compared in full, path included. Fetching the output also ends the capture,
    // which has to happen before the next round starts one, as gtest allows one at a time.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "CBinFile::Open: file " + path + " format incorrect!\n");
  }
  WriteBytes(path, good);
  // With the tag restored the same file loads, so rewriting it was not what made it unreadable.
  EXPECT_TRUE(Load(path));

  const std::string missing = PathOf("missing.eft");
  ::testing::internal::CaptureStdout();
  CEffectFile file;
  EXPECT_FALSE(file.Open(missing.c_str(), true));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "CBinFile::Open: open file " + missing + " error!\n");
  EXPECT_FALSE(file.Open(path.c_str(), true, "w"));  // only "ab+" and "rb+" are modes
}

TEST_F(EffectFileTest, EmptyAttachListGivesNoAttachInfo) {
  const std::string path = PathOf("empty.eft");
  ASSERT_TRUE(Write(path, Package{}));
  // Comparing the whole file shows that a default descriptor is stored as zeros: both counts are
  // 0, the record ends at 292, and the zero length there closes an empty list.
  EXPECT_EQ(ReadBytes(path), Bytes([] {
              Bytes b(4096, 0);
              std::memcpy(b.data(), "EFT             ", 16);
              return b;
            }()));
  CEffectFile file;
  ASSERT_TRUE(file.Open(path.c_str(), true));
  const EffectDescriptor* d = file.LoadDescriptor();
  ASSERT_NE(d, nullptr);
  // The optional is left unset, which keeps "no text" apart from a text.
  EXPECT_FALSE(d->pszAttachInfo.has_value());
  EXPECT_EQ(d->nImageSize, 0);
  EXPECT_EQ(d->rcAnchor, AnchorRect{});
  EXPECT_EQ(file.AttachInfoCount(), 0);
  EXPECT_EQ(file.GetNextAttachInfo(), nullptr);
}

TEST_F(EffectFileTest, AttachInfoThatDoesNotFitIsDroppedWithEveryLaterOne) {
  // Entries of 1004 bytes from offset 292: three fit (to 3304), a fourth would need
  // 3304 + 1000 + 8 > 4096, and the short text behind it is dropped too.
  Package p;
  const std::string long1000(1000, 'x');
  p.attachInfos = {long1000, long1000, long1000, long1000, "tail"};
  const std::string path = PathOf("long.eft");
  // Dropping texts is not an error: PutAttachInfo and Close both report success, and the loss
  // shows only when the list is read back.
  ASSERT_TRUE(Write(path, p));
  const Bytes bytes = ReadBytes(path);
  EXPECT_EQ(bytes.size(), 4096u);
  // The zero length behind the third entry ends the list. Room for it is part of the sum above: 8
  // stands for 4 bytes of the entry's own length and 4 for this terminator.
  EXPECT_EQ(IntAt(bytes, 3304), 0);

  CEffectFile file;
  ASSERT_TRUE(file.Open(path.c_str(), true));
  EXPECT_EQ(file.AttachInfoCount(), 3);

  // A formatted text is cut to 1000 characters; an empty one is refused, since its zero
  // length would end the list for every reader.
  CEffectFile writer;
  ASSERT_TRUE(writer.Open(PathOf("cut.eft").c_str(), false));
  // 1000 + 8 characters are cut to 1000, and the call still succeeds.
  EXPECT_TRUE(writer.PutAttachInfo("%s%s", long1000.c_str(), "overflow"));
  EXPECT_FALSE(writer.PutAttachInfo(std::string()));
  // The check applies to the formatted result, since the format itself is not empty here.
  EXPECT_FALSE(writer.PutAttachInfo("%s", ""));
  ASSERT_TRUE(writer.Close());
  CEffectFile reader;
  ASSERT_TRUE(reader.Open(PathOf("cut.eft").c_str(), true));
  // The count of 1 also shows that the two refused texts left no trace in the file.
  ASSERT_EQ(reader.AttachInfoCount(), 1);
  EXPECT_EQ(reader.GetNextAttachInfo(), long1000);
}

TEST_F(EffectFileTest, AttachInfosStopAtTwoHundredFiftySix) {
  const std::string path = PathOf("many.eft");
  CEffectFile writer;
  ASSERT_TRUE(writer.Open(path.c_str(), false));
  // One-character texts take 5 bytes each, so 256 of them end at 292 + 1280 = 1572, far from 4096.
  // The refusal that follows is therefore due to the number of entries and not to lack of space.
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(writer.PutAttachInfo("%d", i % 10));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(writer.PutAttachInfo("more"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "CBinFile::PutAttachInfo: too many attach infos!\n");
  EXPECT_FALSE(writer.RewindAttachInfos());  // read mode only
  ASSERT_TRUE(writer.Close());
  EXPECT_FALSE(writer.PutAttachInfo("closed"));

  // A file holding more entries than 256 (written by hand) gives only the first 256.
  Bytes bytes = ReadBytes(path);
  // Confirms that the list really ends at 1572 before a 257th entry is put there; the padding
  // behind it then serves as the new terminator.
  ASSERT_EQ(IntAt(bytes, 292 + 5 * 256), 0);
  SetIntAt(bytes, 292 + 5 * 256, 1);
  bytes[292 + 5 * 256 + 4] = 'X';
  WriteBytes(path, bytes);
  CEffectFile reader;
  ASSERT_TRUE(reader.Open(path.c_str(), true));
  EXPECT_EQ(reader.AttachInfoCount(), 256);
  EXPECT_FALSE(reader.PutAttachInfo("x"));  // write mode only
  EXPECT_FALSE(reader.ClearAttachInfos());
}

TEST_F(EffectFileTest, AnchorTakesAtMostSixteenBytesOfBlockThree) {
  struct Case {
    size_t length;
    AnchorRect expected;
  };
  Bytes block3(24);
  // Six integers 11, 22, ... 66, two more than an anchor holds, so that values from beyond the
  // sixteenth byte would be recognised.
  for (int i = 0; i < 6; ++i) CBinFile::EncodeInt32(11 * (i + 1), block3.data() + 4 * i);
  // Lengths of 24 and 17 give the same anchor as 16, the surplus being ignored. A block of 8 bytes
  // fills the first two fields and leaves the others at 0; an empty block gives the default
  // anchor.
  for (const Case& c : {Case{24, {11, 22, 33, 44}}, Case{17, {11, 22, 33, 44}},
                        Case{16, {11, 22, 33, 44}}, Case{8, {11, 22, 0, 0}}, Case{0, {}}}) {
    Package p;
    p.block2 = {1, 2, 3};
    p.block3.assign(block3.begin(), block3.begin() + c.length);
    p.writeBlock3 = true;
    const std::string path = PathOf("anchor.eft");
    ASSERT_TRUE(Write(path, p));
    EffectDescriptor d;
    ASSERT_TRUE(Load(path, &d)) << c.length;
    EXPECT_EQ(d.rcAnchor, c.expected) << c.length;
    // The picture must come through intact next to any length of block 3, short ones included.
    EXPECT_EQ(d.pImageData, p.block2);
  }
}

TEST_F(EffectFileTest, BlockOneOfAnyLengthIsSkipped) {
  // The picture starts at 4096 + length, so a reader that assumes a fixed start, alignment or a
  // 16-bit length fails on one of these: 1 and 7 are odd, 70001 exceeds 65535.
  for (size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}, size_t{70001}}) {
    Package p;
    p.block1 = Bytes(length, 0xEE);
    p.block2 = {10, 20, 30, 40, 50};
    const std::string path = PathOf("block1.eft");
    ASSERT_TRUE(Write(path, p));
    EffectDescriptor d;
    ASSERT_TRUE(Load(path, &d)) << length;
    EXPECT_EQ(d.pImageData, p.block2) << length;
    EXPECT_EQ(d.nImageSize, 5);
  }
}

TEST_F(EffectFileTest, UpdateAndAppendModesKeepTheExistingHeader) {
  Package p;
  p.descriptor = Distinct(1, 1);
  p.attachInfos = {"one"};
  const std::string path = PathOf("update.eft");
  ASSERT_TRUE(Write(path, p));
  {
    CEffectFile file;
    // "rb+" opens the existing file for writing. Open reads the old header and text list first, so
    // the next line sees N = 1 and the new text lands behind "one".
    ASSERT_TRUE(file.Open(path.c_str(), false, "rb+"));
    EXPECT_EQ(file.Descriptor().nFrameCount, 1);
    EXPECT_TRUE(file.PutAttachInfo("two"));
    EXPECT_TRUE(file.Close());
  }
  CEffectFile reader;
  ASSERT_TRUE(reader.Open(path.c_str(), true));
  EXPECT_EQ(reader.AttachInfoCount(), 2);
  EXPECT_STREQ(reader.GetNextAttachInfo(), "one");
  EXPECT_STREQ(reader.GetNextAttachInfo(), "two");
  // No LoadDescriptor here: Open alone already fills the stored record, quads included.
  EXPECT_EQ(reader.Descriptor().aQuadsAbsolute, p.descriptor.aQuadsAbsolute);

  // "ab+" appends every write: it lays down the header of a new file, after which a
  // header rewrite is refused instead of appending a second header behind the data.
  const std::string appended = PathOf("append.eft");
  {
    CEffectFile file;
    ASSERT_TRUE(file.SetDescriptor(p.descriptor));
    ASSERT_TRUE(file.Open(appended.c_str(), false, "ab+"));
    // The header is on disk as soon as Open returns, visible to a second stream while the writer
    // is still open.
    EXPECT_EQ(ReadBytes(appended).size(), 4096u);
    const Bytes picture = {5, 6, 7};
    // The three bytes are appended, but the block size in the header cannot be updated in this
    // mode, so the call reports false. The file grows to 4099 bytes while the header still says 0,
    // and a reader finds no picture.
    EXPECT_FALSE(file.WriteBlock2(3, picture.data()));
    EXPECT_TRUE(file.Close());
  }
  EXPECT_EQ(ReadBytes(appended).size(), 4099u);
  EffectDescriptor d;
  ASSERT_TRUE(Load(appended, &d));
  EXPECT_EQ(d.nImageSize, 0);
  EXPECT_EQ(d.aFrameDurations, p.descriptor.aFrameDurations);
  {
    const Bytes before = ReadBytes(appended);
    CEffectFile file;
    ASSERT_TRUE(file.Open(appended.c_str(), false, "ab+"));
    EXPECT_EQ(file.Descriptor().aFrameDurations, p.descriptor.aFrameDurations);
    EXPECT_FALSE(file.PutAttachInfo("late"));
    EXPECT_TRUE(file.Close());
    // Reopening for append neither writes another header nor stores the refused text: not a byte
    // changes.
    EXPECT_EQ(ReadBytes(appended), before);
  }
}

TEST_F(EffectFileTest, SetDescriptorRefusesCountsTheArraysOrHeaderCannotHold) {
  CEffectFile file;
  EffectDescriptor d = Distinct(2, 1);
  EXPECT_TRUE(file.SetDescriptor(d));
  struct Case {
    const char* what;
    void (*change)(EffectDescriptor&);
  };
  // Starting from N = 2 and M = 1, each entry breaks one rule. A count must not be negative and
  // must equal the length of its arrays, both quad arrays included; a longer array is as wrong as
  // a shorter one.
  const Case cases[] = {
      {"negative N", [](EffectDescriptor& x) { x.nFrameCount = -1; }},
      {"negative M", [](EffectDescriptor& x) { x.nQuadCount = -1; }},
      {"N without durations", [](EffectDescriptor& x) { x.nFrameCount = 3; }},
      {"M without relative quads", [](EffectDescriptor& x) { x.aQuadsRelative.pop_back(); }},
      {"M without absolute quads", [](EffectDescriptor& x) { x.aQuadsAbsolute.push_back({}); }},
  };
  for (const Case& c : cases) {
    EffectDescriptor bad = d;
    c.change(bad);
    EXPECT_FALSE(file.SetDescriptor(bad)) << c.what;
  }
  // A refused descriptor leaves the last accepted one in place.
  EXPECT_EQ(file.Descriptor(), d);

  // The record may fill the header area to its last byte (4·951 = 3804), never more.
  EffectDescriptor full = Distinct(951, 0);
  EXPECT_TRUE(file.SetDescriptor(full));
  // One frame more ends at 292 + 3808 = 4100. For quads the limit lies between 59 (292 + 3776 =
  // 4068) and 60 (4132).
  EXPECT_FALSE(file.SetDescriptor(Distinct(952, 0)));
  EXPECT_FALSE(file.SetDescriptor(Distinct(0, 60)));
  Package p;
  p.descriptor = full;
  // With the record ending at exactly 4096 there is no room for a text, nor even for a terminating
  // zero length, so the reader has to stop at the end of the area by itself. Block 2 supplies the
  // one byte beyond it.
  p.attachInfos = {"no room"};
  p.block2 = {1};
  const std::string path = PathOf("full.eft");
  ASSERT_TRUE(Write(path, p));
  EXPECT_EQ(ReadBytes(path).size(), 4097u);
  EffectDescriptor back;
  ASSERT_TRUE(Load(path, &back));
  EXPECT_EQ(back.aFrameDurations, full.aFrameDurations);
  EXPECT_FALSE(back.pszAttachInfo.has_value());
}

class MalformedPackageTest : public EffectFileTest {
 protected:
  // The console lines of the rejections are swallowed. LoadTracked loads with the
  // loader's sequence while tracking allocations.
  void SetUp() override {
    // A fatal failure in the base SetUp returns from that function alone, so the capture still
    // starts and TearDown has one to end.
    EffectFileTest::SetUp();
    ::testing::internal::CaptureStdout();
  }
  void TearDown() override {
    ::testing::internal::GetCapturedStdout();
    EffectFileTest::TearDown();
  }
  // Tracking spans nothing but Load, which leaves out the strings and messages of the test. The
  // peak stays readable in g_largestAllocation until the next call resets it.
  static bool LoadTracked(const std::string& path) {
    g_largestAllocation = 0;
    g_trackAllocations = true;
    const bool ok = Load(path);
    g_trackAllocations = false;
    return ok;
  }
  // The header area's record buffer and the package's own size bound what a reader needs.
  static constexpr size_t kAllocationLimit = 64 * 1024;

  // Each part is present and non-empty, so any header field can be falsified. With N = M = 1 the
  // record ends at 360 and the file has 4096 + 3 + 20 + 16 = 4135 bytes.
  Bytes SmallPackage() {
    Package p;
    p.descriptor = Distinct(1, 1);
    p.block1 = {1, 2, 3};
    p.block2 = Bytes(20, 0x42);
    p.block3 = Bytes(16, 1);
    p.writeBlock3 = true;
    p.attachInfos = {"note"};
    const std::string path = PathOf("small.eft");
    // ASSERT_TRUE would not compile here, because the fatal macros need a function that returns
    // void.
    EXPECT_TRUE(Write(path, p));
    return ReadBytes(path);
  }
};

TEST_F(MalformedPackageTest, EveryTruncationIsRejected) {
  const Bytes whole = SmallPackage();
  ASSERT_EQ(whole.size(), 4096u + 3 + 20 + 16);
  const std::string path = PathOf("cut.eft");
  WriteBytes(path, whole);
  // The whole package loads, so the refusals below are due to the missing bytes. The first cut
  // takes the last byte of block 3, the last one leaves an empty file.
  ASSERT_TRUE(LoadTracked(path));
  // Shrinking one file step by step (rewriting a file from empty makes some file systems
  // flush it to disk at every close).
  for (size_t length = whole.size(); length-- > 0;) {
    fs::resize_file(path, length);
    ASSERT_FALSE(LoadTracked(path)) << "truncated to " << length;
    ASSERT_LT(g_largestAllocation.load(), kAllocationLimit) << "truncated to " << length;
  }
}

TEST_F(MalformedPackageTest, LyingCountsAndBlockSizesAreRejectedWithoutLargeAllocations) {
  const Bytes whole = SmallPackage();
  // N = 1 and M = 1: nQuadCount lies at 96 + 4·N = 100.
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  };
  // N = 2 shifts all later fields by 4, so the quad count is read from where nQuadScale lies, as
  // 1016, far too many for the area. INT32_MIN times 4 would wrap to 0 in 32 bits and look
  // harmless. The three "past the end" sizes overshoot the file by a single byte.
  const Case cases[] = {
      {"huge N", 48, INT32_MAX},
      {"N past the header area", 48, 952},
      {"N one past the record", 48, 2},
      {"negative N", 48, -1},
      {"most negative N", 48, INT32_MIN},
      {"huge M", 100, INT32_MAX},
      {"M past the header area", 100, 60},
      {"negative M", 100, -1},
      {"negative block 1", 16, -1},
      {"negative block 2", 20, -20},
      {"negative block 3", 24, INT32_MIN},
      {"block 1 past the end", 16, 4},
      {"block 2 past the end", 20, 21},
      {"block 3 past the end", 24, 17},
      {"huge block 2", 20, INT32_MAX},
      {"huge block 1 and 3", 16, INT32_MAX},
  };
  const std::string path = PathOf("lying.eft");
  for (const Case& c : cases) {
    Bytes bytes = whole;
    SetIntAt(bytes, c.offset, c.value);
    // Both sizes are needed to provoke a wrapped sum: in 32 bits, twice INT32_MAX is −2, and −2 +
    // 20 + 4096 = 4114 would seem to fit into the file.
    if (std::string(c.what) == "huge block 1 and 3") SetIntAt(bytes, 24, INT32_MAX);
    WriteBytes(path, bytes);
    EXPECT_FALSE(LoadTracked(path)) << c.what;
    EXPECT_LT(g_largestAllocation.load(), kAllocationLimit) << c.what;
  }

  // Shrinking a count instead leaves a record that still lies inside the file: readable.
  Bytes shorter = whole;
  // Block 3 now starts one byte early and ends one byte before the end of the file. A surplus byte
  // at the end is accepted.
  SetIntAt(shorter, 20, 19);
  WriteBytes(path, shorter);
  EXPECT_TRUE(LoadTracked(path));
}

TEST_F(MalformedPackageTest, AttachInfoLengthsThatReachPastTheHeaderAreaEndTheList) {
  Bytes bytes = SmallPackage();
  const size_t list = 292 + 4 + 64;
  ASSERT_EQ(IntAt(bytes, list), 4);
  // The third length is 4096 − 360 − 3 = 3733, which would end at 360 + 4 + 3733 = 4097, one byte
  // too far.
  for (int32_t length : {INT32_MAX, 4096, 4096 - static_cast<int32_t>(list) - 3, -5}) {
    SetIntAt(bytes, list, length);
    const std::string path = PathOf("attach.eft");
    WriteBytes(path, bytes);
    g_largestAllocation = 0;
    g_trackAllocations = true;
    CEffectFile file;
    const bool opened = file.Open(path.c_str(), true);
    const EffectDescriptor* d = opened ? file.LoadDescriptor() : nullptr;
    g_trackAllocations = false;
    // A bad text length ends the list but does not condemn the package: the descriptor still
    // loads, unlike with a bad count or block size.
    ASSERT_NE(d, nullptr) << length;
    EXPECT_EQ(file.AttachInfoCount(), 0) << length;
    EXPECT_FALSE(d->pszAttachInfo.has_value());
    EXPECT_LT(g_largestAllocation.load(), kAllocationLimit) << length;
  }
  // The longest entry that still ends at 4096 is read.
  SetIntAt(bytes, list, 4096 - static_cast<int32_t>(list) - 4);
  const std::string path = PathOf("attach.eft");
  WriteBytes(path, bytes);
  CEffectFile file;
  ASSERT_TRUE(file.Open(path.c_str(), true));
  // The entry runs from 360 through 4 + 3732 bytes to exactly 4096, so reading needs no terminator
  // behind it. Its length is well over the 1000 characters to which the writer cuts a formatted
  // text.
  EXPECT_EQ(file.AttachInfoCount(), 1);
}

}  // namespace
}  // namespace vidorra
