// A second start while the program runs hidden in the tray brings its window back (shown,
// raised and given the focus) and ends at once with status 0, leaving one program running.

#include <sys/wait.h>

#include "tests/app/ProgramOnXvfb.h"

namespace vidorra::test {
namespace {

using namespace std::chrono_literals;

class ProgramSecondStartTest : public CProgramOnXvfb {};

TEST_F(ProgramSecondStartTest, RestoresTheWindowFromTheTrayAndEnds) {
  if (RunAndRead("command -v trayer").empty()) GTEST_SKIP() << "trayer (a notification area) is not installed";
  // A notification area on the display, so the tray button hides the window to it.
  CChildProcess tray;
  ASSERT_TRUE(tray.Start({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "100"},
                         m_home.File("trayer.txt")));
  ASSERT_TRUE(WaitFor([] { return Xdo("search --onlyvisible --class trayer").find_first_of("0123456789") == 0; }, 10s))
      << ReadText(m_home.File("trayer.txt"));

  CChildProcess first;
  ASSERT_TRUE(StartProgram(first, "first"));
  ASSERT_TRUE(FindWindow()) << ReadText(m_home.File("first.txt"));
  const std::string window = m_window;
  Click(kTrayX, kTrayY);
  ASSERT_TRUE(WaitFor([] { return VisibleWindow().empty(); }, 10s)) << "the tray button did not hide the window";

  CChildProcess second;
  ASSERT_TRUE(StartProgram(second, "second"));
  ASSERT_TRUE(second.WaitExit(20s));
  ASSERT_TRUE(WIFEXITED(second.ExitStatus()));
  EXPECT_EQ(WEXITSTATUS(second.ExitStatus()), 0);
  EXPECT_EQ(ReadText(m_home.File("second.txt")), "");  // it found the first and said nothing

  EXPECT_TRUE(WaitFor([&] { return VisibleWindow() == window; }, 10s)) << "the window stayed hidden";
  EXPECT_TRUE(WaitFor([&] { return Xdo("getwindowfocus").find(window) == 0; }, 5s)) << "the window has no focus";
  EXPECT_TRUE(first.IsRunning());
  // Once more while it is shown: nothing changes, the second start still ends.
  ASSERT_TRUE(StartProgram(second, "third"));
  ASSERT_TRUE(second.WaitExit(20s));
  EXPECT_EQ(WEXITSTATUS(second.ExitStatus()), 0);
  EXPECT_EQ(VisibleWindow(), window);
  EXPECT_TRUE(first.IsRunning());
}

}  // namespace
}  // namespace vidorra::test
