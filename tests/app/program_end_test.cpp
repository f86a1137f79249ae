// How the running program ends from outside during a recording: a logout or a closed terminal
// (SIGTERM, SIGHUP), Ctrl+C (SIGINT) and the display going away (the X server killed) each end
// it the way the close button does, so the recording is a complete AVI with its index (a
// duration in its header) as long as the recording ran.

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include "tests/app/ProgramOnXvfb.h"
#include "tests/support/SoundServer.h"

namespace vidorra::test {
namespace {

struct SEnd {
  const char* name;
  int signal;  // 0: the X server is killed
};

void PrintTo(const SEnd& end, std::ostream* out) { *out << end.name; }

class ProgramEndTest : public CProgramOnXvfb, public ::testing::WithParamInterface<SEnd> {};

// The duration the AVI's header gives (ffprobe shows N/A for a file without its index), or -1.
double HeaderDuration(const std::string& path) {
  const std::string text =
      RunAndRead("ffprobe -v error -show_entries format=duration -of csv=p=0 " + ShellQuote(path) + " 2>/dev/null");
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  return end != text.c_str() ? seconds : -1.0;
}

TEST_P(ProgramEndTest, TheRecordingIsCompleteAndIndexed) {
  CSoundServer sound(m_home.Path());
  ASSERT_TRUE(sound.IsRunning()) << "pulseaudio (scripts/setup-deps.sh) is needed";
  CChildProcess program;
  ASSERT_TRUE(StartProgram(program));
  ASSERT_TRUE(FindWindow()) << ReadText(m_home.File("vidorra.txt"));
  Click(kRecordX, kRecordY);
  ASSERT_TRUE(WaitFor([&] { return !Recordings().empty(); }, std::chrono::seconds(10)))
      << "no recording started; " << ReadText(m_home.File("vidorra.txt"));
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));

  const auto ended = std::chrono::steady_clock::now();
  if (GetParam().signal != 0) {
    ASSERT_EQ(::kill(program.Pid(), GetParam().signal), 0);
  } else {
    m_xserver.Stop();
  }
  ASSERT_TRUE(program.WaitExit(std::chrono::seconds(20))) << "still running";
  const int status = program.ExitStatus();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "; " << ReadText(m_home.File("vidorra.txt"));
  EXPECT_EQ(WEXITSTATUS(status), GetParam().signal != 0 ? 0 : 1);

  const std::vector<std::string> recordings = Recordings();
  ASSERT_EQ(recordings.size(), 1u);
  // The file was started a little before it appeared and stops a little after the end was
  // asked for: its length lies within a generous margin of the time between.
  const double ran = std::chrono::duration<double>(ended - started).count();
  const double header = HeaderDuration(recordings[0]);
  EXPECT_GT(header, 0.0) << "no index: the header has no duration";
  EXPECT_NEAR(header, ran, 1.5);
  const ProbedFile file = ProbeMedia(recordings[0]);
  ASSERT_NE(file.Find("video"), nullptr);
  ASSERT_NE(file.Find("audio"), nullptr);
  EXPECT_NEAR(file.Find("video")->duration, header, 0.5);
  EXPECT_NEAR(file.Find("audio")->duration, header, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramEndTest,
                         ::testing::Values(SEnd{"SIGTERM", SIGTERM}, SEnd{"SIGINT", SIGINT}, SEnd{"SIGHUP", SIGHUP},
                                           SEnd{"LostDisplay", 0}),
                         [](const ::testing::TestParamInfo<SEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vidorra::test
