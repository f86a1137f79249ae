// A recording process killed with SIGKILL six seconds in leaves a file that decodes in every
// format: at least four seconds of pictures and sound; ffmpeg rebuilds an indexed AVI from it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/recording/MediaProbe.h"
#include "tests/support/TempFolder.h"

using namespace vidorra::test;

namespace {

const std::string kHelper = std::string(VIDORRA_TEST_HELPER_DIR) + "/record_until_killed";

class RecordingKilled : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordingKilled, FileKeepsWhatWasRecorded) {
  ASSERT_TRUE(HaveMediaTools());
  const std::string format = GetParam();
  CTempFolder folder;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(kHelper.c_str(), kHelper.c_str(), folder.Path().c_str(), format.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  char line[4096] = "";
  FILE* reader = ::fdopen(out[0], "r");
  const bool started = std::fgets(line, sizeof line, reader) != nullptr;
  std::fclose(reader);
  // Six seconds: a WebM cluster or an MP4 fragment still open at the kill (up to a second,
  // more when the machine is busy) is lost, and four seconds must remain.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(started) << "the helper did not start its recording";
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string path(line);
  if (!path.empty() && path.back() == '\n') path.pop_back();
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::path(path).extension(), "." + format);

  const ProbedFile file = ProbeMedia(path);
  ASSERT_TRUE(file.readable);
  ASSERT_NE(file.Find("video"), nullptr);
  ASSERT_NE(file.Find("audio"), nullptr);
  EXPECT_GE(file.Find("video")->duration, 4.0);
  EXPECT_GE(file.Find("audio")->duration, 4.0);
  // Every picture up to the end decodes (a file cut inside a fragment loses that fragment only).
  const std::string decodeErrors = RunAndRead("ffmpeg -v error -i " + ShellQuote(path) + " -f null - 2>&1");
  const std::string decoded = RunAndRead("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 " + ShellQuote(path) + " 2>/dev/null");
  EXPECT_GE(std::atoi(decoded.c_str()), 80) << decodeErrors;
  if (format != "avi") return;

  const std::string fixed = folder.File("fixed.avi");
  RunAndRead("ffmpeg -v error -y -i " + ShellQuote(path) + " -c copy " + ShellQuote(fixed) + " 2>&1");
  // The rebuilt file carries its index and its length in the header.
  const std::string duration = RunAndRead("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                          ShellQuote(fixed) + " 2>/dev/null");
  ASSERT_FALSE(duration.empty());
  EXPECT_GE(std::stod(duration), 4.0);
  std::ifstream in(fixed, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("idx1"), std::string::npos) << "an AVI index";
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordingKilled, ::testing::Values("avi", "mp4", "webm"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
