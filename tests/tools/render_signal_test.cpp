// vidorra-render stopped by Ctrl+C (SIGINT) or by SIGTERM in the middle of a long rendering
// leaves neither its half-written OUTPUT.part nor an output, and ends by that signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {
namespace {

namespace fs = std::filesystem;

const std::string kRender = std::string(VIDORRA_RUN_DIR) + "/vidorra-render";

TEST(RenderSignalTest, AStoppedRunRemovesItsPartFile) {
  for (const int signal : {SIGINT, SIGTERM}) {
    for (const char* output : {"out.avi", "out.yuv"}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " " + output);
      CTempFolder folder;
      const std::string path = folder.File(output);
      CChildProcess render;
      // One picture rendered as many frames: a run of minutes unless it is stopped.
      ASSERT_TRUE(render.Start({kRender, "--frames", "100000",
                                std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png", path},
                               folder.File("stderr.txt")));
      const auto partSize = [&] {
        std::error_code error;
        const uintmax_t size = fs::file_size(path + ".part", error);
        return error ? 0 : size;
      };
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (partSize() < 100000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ASSERT_GE(partSize(), 100000u) << "the rendering did not get going";
      ASSERT_EQ(::kill(render.Pid(), signal), 0);
      ASSERT_TRUE(render.WaitExit(std::chrono::seconds(10)));
      EXPECT_TRUE(WIFSIGNALED(render.ExitStatus()) && WTERMSIG(render.ExitStatus()) == signal);
      EXPECT_FALSE(fs::exists(path + ".part"));
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

}  // namespace
}  // namespace vidorra::test
