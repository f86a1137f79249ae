// The window system as the program finds it at start: a Wayland session whose compositor (or
// Qt's Wayland plugin) cannot be used falls back to the session's X server with one line on
// stderr, and where nothing is usable one clear line and status 1 replace Qt's abort. The
// command line's --help and --version need no display at all.

#include <sys/wait.h>

#include "tests/app/ProgramOnXvfb.h"

namespace vidorra::test {
namespace {

using namespace std::chrono_literals;

class ProgramDisplayTest : public CProgramOnXvfb {
 protected:
  // Runs the program with extra environment until it ends (or 20 s); its status and output.
  int RunToEnd(const std::vector<std::string>& arguments, std::string& output) {
    CChildProcess program;
    std::vector<std::string> argv = {std::string(VIDORRA_RUN_DIR) + "/vidorra"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::filesystem::remove(m_home.File("run.txt"));
    if (!program.Start(argv, m_home.File("run.txt")) || !program.WaitExit(20s)) return -1;
    output = ReadText(m_home.File("run.txt"));
    return program.ExitStatus();
  }
};

TEST_F(ProgramDisplayTest, AWaylandSessionWithoutAUsableCompositorUsesItsXServer) {
  m_env.Unset("QT_QPA_PLATFORM");
  m_env.Set("WAYLAND_DISPLAY", "wayland-gone");  // named, but nobody listens there
  m_env.Set("XDG_SESSION_TYPE", "wayland");
  CChildProcess program;
  ASSERT_TRUE(StartProgram(program));
  ASSERT_TRUE(FindWindow()) << ReadText(m_home.File("vidorra.txt"));
  const std::string output = ReadText(m_home.File("vidorra.txt"));
  EXPECT_NE(output.find("using the X display " + m_display), std::string::npos) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

TEST_F(ProgramDisplayTest, NothingUsableGivesOneLineAndStatusOneInsteadOfAnAbort) {
  m_env.Set("QT_QPA_PLATFORM", "wayland");  // chosen by the session, compositor gone
  m_env.Set("WAYLAND_DISPLAY", "wayland-gone");
  std::string output;
  const int status = RunToEnd({}, output);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << output;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_NE(output.find("vidorra: cannot start: "), std::string::npos) << output;
}

TEST_F(ProgramDisplayTest, HelpAndVersionPrintAndEndWithoutADisplay) {
  m_env.Unset("DISPLAY");
  m_env.Unset("QT_QPA_PLATFORM");
  struct Case {
    const char* argument;
    const char* expected;
    int status;
  } cases[] = {{"--help", "Usage: vidorra", 0}, {"-h", "Usage: vidorra", 0}, {"--version", "Vidorra 0.", 0},
               {"--frobnicate", "vidorra: unknown option --frobnicate", 2}};
  for (const Case& c : cases) {
    std::string output;
    const int status = RunToEnd({c.argument}, output);
    ASSERT_TRUE(WIFEXITED(status)) << c.argument;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.argument;
    EXPECT_EQ(output.rfind(c.expected, 0), 0u) << c.argument << ": " << output;
  }
}

}  // namespace
}  // namespace vidorra::test
