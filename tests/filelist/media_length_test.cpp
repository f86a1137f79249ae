// The length of a recording read from its file's headers and indexes, in every format the
// recording writes, whole and cut short by a crash, against the length ffprobe decodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "filelist/MediaLength.h"
#include "tests/filelist/RecordedFiles.h"
#include "tests/recording/MediaProbe.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {
namespace {

// The first bytes of a file as a new file.
void CopyHead(const std::string& from, const std::string& to, uint64_t bytes) {
  std::ifstream in(from, std::ios::binary);
  std::string head(bytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  std::ofstream(to, std::ios::binary) << head;
}

TEST(MediaLengthTest, EveryFormatWholeOrCutShortGivesTheLengthThatPlays) {
  ASSERT_TRUE(HaveMediaTools());
  CTempFolder folder;
  // Five seconds in each format; the killed ones lose what was not yet on the disk.
  ASSERT_TRUE(WriteRecording(folder.File("whole.avi"), 100, RecordFormat::Avi));
  ASSERT_TRUE(WriteRecording(folder.File("whole.mp4"), 100, RecordFormat::Mp4));
  ASSERT_TRUE(WriteRecording(folder.File("whole.webm"), 100, RecordFormat::WebM));
  ASSERT_TRUE(WriteRecording(folder.File("killed.mp4"), 100, RecordFormat::Mp4, true));
  ASSERT_TRUE(WriteRecording(folder.File("killed.webm"), 100, RecordFormat::WebM, true));
  // Ordinary MP4s as other programs write them: the index at the front, or at the end.
  RunAndRead("ffmpeg -v error -y -i " + ShellQuote(folder.File("whole.mp4")) + " -c copy -movflags +faststart " +
             ShellQuote(folder.File("front.mp4")));
  RunAndRead("ffmpeg -v error -y -i " + ShellQuote(folder.File("whole.mp4")) + " -c copy " +
             ShellQuote(folder.File("back.mp4")));
  // Cut in the middle of a fragment or a cluster (a copy stopped half way).
  const auto size = [&](const char* name) { return std::filesystem::file_size(folder.File(name)); };
  CopyHead(folder.File("whole.mp4"), folder.File("cut.mp4"), size("whole.mp4") * 6 / 10);
  CopyHead(folder.File("killed.webm"), folder.File("cut.webm"), size("killed.webm") * 6 / 10);

  struct Case {
    const char* name;
    double atLeast;  // seconds it holds at least (what a kill loses varies with the writer's buffers)
  } cases[] = {
      {"whole.avi", 4.9},  {"whole.mp4", 4.9}, {"whole.webm", 4.9}, {"front.mp4", 4.9}, {"back.mp4", 4.9},
      {"killed.mp4", 3.0}, {"killed.webm", 3.0}, {"cut.mp4", 1.0},  {"cut.webm", 1.0},
  };
  for (const Case& c : cases) {
    const std::string path = folder.File(c.name);
    const ProbedFile probed = ProbeMedia(path);
    ASSERT_NE(probed.Find("video"), nullptr) << c.name;
    const double plays = probed.Find("video")->duration;
    const std::optional<double> seconds = ReadMediaSeconds(path);
    ASSERT_TRUE(seconds.has_value()) << c.name;
    EXPECT_NEAR(*seconds, plays, 0.11) << c.name;  // within two pictures
    EXPECT_GE(*seconds, c.atLeast) << c.name;
    EXPECT_LE(*seconds, 5.06) << c.name;
  }
}

// Files that are no film of ours, or too damaged to tell, have no length and break nothing.
TEST(MediaLengthTest, NoLengthForWhatIsNoFilm) {
  CTempFolder folder;
  ASSERT_TRUE(WriteRecording(folder.File("whole.mp4"), 20, RecordFormat::Mp4));
  ASSERT_TRUE(WriteRecording(folder.File("whole.webm"), 20, RecordFormat::WebM));
  std::ofstream(folder.File("text.mp4")) << "not really a film";
  std::ofstream(folder.File("empty.webm")) << "";
  std::ofstream(folder.File("box.mp4"), std::ios::binary) << std::string("\0\0\0\x08" "ftyp", 8);
  std::ofstream(folder.File("huge.mp4"), std::ios::binary)
      << std::string("\0\0\0\x10" "ftypisom\0\0\0\0\xff\xff\xff\xff" "moov", 24);
  std::ofstream(folder.File("ebml.webm"), std::ios::binary)
      << std::string("\x1a\x45\xdf\xa3\x80\x18\x53\x80\x67\x01", 10);
  CopyHead(folder.File("whole.mp4"), folder.File("head.mp4"), 600);  // the header, no fragment
  CopyHead(folder.File("whole.webm"), folder.File("head.webm"), 40);  // cut inside the header
  for (const char* name : {"text.mp4", "empty.webm", "box.mp4", "huge.mp4", "ebml.webm", "head.mp4", "head.webm",
                           "missing.mp4"}) {
    EXPECT_FALSE(ReadMediaSeconds(folder.File(name)).has_value()) << name;
  }
  // Told apart by their contents, not their names.
  std::filesystem::rename(folder.File("whole.webm"), folder.File("named.mp4"));
  const std::optional<double> seconds = ReadMediaSeconds(folder.File("named.mp4"));
  ASSERT_TRUE(seconds.has_value());
  EXPECT_NEAR(*seconds, 1.0, 0.06);
}

}  // namespace
}  // namespace vidorra::test
