// The built program as a process: without a display it says why and fails instead of
// crashing, and a second start while one runs ends at once with status 0.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {
namespace {

// Each test starts the real binary with Spawn, waits with WaitForExit and then judges the wait
// status and what the program wrote to a file in the fixture's folder. The environment is built by
// hand from m_base, so the desktop of whoever runs the tests does not leak in. LockIsHeld lets a
// test see from outside that a running program has taken its lock.
const std::string kProgram = std::string(VIDORRA_RUN_DIR) + "/vidorra";

// Starts the program with exactly the given environment, its standard error into errFile.
pid_t Spawn(const std::vector<std::string>& environment, const std::string& errFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // O_TRUNC empties the file for each run, so a test that spawns twice into one file counts only
  // the latest run's lines.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> envp;
  // The array points into the caller's strings, which must stay alive until posix_spawn returns;
  // the null entry after them ends the array.
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(kProgram.c_str()), nullptr};
  pid_t pid = -1;
  const int result = posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number instead of setting errno. Failure becomes -1, which the
  // callers catch with ASSERT_GT(pid, 0).
  return result == 0 ? pid : -1;
}

// The wait status once the process ended, or nothing after timeout.
std::optional<int> WaitForExit(pid_t pid, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG gives 0 while the child runs and its pid once it has ended. That call also reaps the
    // child, so its status can be fetched only once.
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Whether some process holds the lock on path.
bool LockIsHeld(const std::string& path) {
  // Without O_CREAT the probe does not make the file: a lock file that does not exist yet counts
  // as not held.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // flock belongs to the open file description, so this fresh open conflicts with the program's
  // lock. Only EWOULDBLOCK means held; other errors count as not held.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(std::filesystem::path(m_folder.Path()) / "runtime");
    // The XDG rules want the runtime folder open to its owner alone. Qt warns on stderr about
    // other permissions, which would upset the tests that count lines there.
    std::filesystem::permissions(std::filesystem::path(m_folder.Path()) / "runtime", std::filesystem::perms::owner_all);
    // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are left out on purpose of this list; a test
    // adds the ones it needs to its own copy.
    m_base = {"PATH=/usr/bin:/bin", "HOME=" + m_folder.Path(),
              "XDG_RUNTIME_DIR=" + m_folder.File("runtime"), "VIDORRA_CAMERAS="};
  }
  CTempFolder m_folder;
  std::vector<std::string> m_base;
};

TEST_F(ProgramTest, WithoutADisplayItPrintsOneClearLineAndFails) {
  const pid_t pid = Spawn(m_base, m_folder.File("err.txt"));
  ASSERT_GT(pid, 0);
  const std::optional<int> status = WaitForExit(pid, std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value());
  // An abort ends the process by a signal, so WIFEXITED tells a crash from an orderly failure
  // before the exit status is read.
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by a signal: " << WTERMSIG(*status);
  EXPECT_NE(WEXITSTATUS(*status), 0);
  const std::string error = ReadFile(m_folder.File("err.txt"));
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_NE(error.find("display"), std::string::npos) << error;
}

// DISPLAY names a server that is not there (no socket for it): the same one clear line and
// failure as without a display, not an abort inside the window system's plugin.
TEST_F(ProgramTest, WithADeadDisplayItPrintsOneClearLineAndFails) {
  // Counts up from 7919 to the first number without a socket file: if X7919 exists, 7920 is tried.
  int number = 7919;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  // The empty entry leaves the choice of platform plugin to Qt, the second forces xcb; both must
  // fail alike.
  for (const std::string& platform : {std::string(), std::string("QT_QPA_PLATFORM=xcb")}) {
    std::vector<std::string> environment = m_base;
    environment.push_back("DISPLAY=:" + std::to_string(number));
    if (!platform.empty()) environment.push_back(platform);
    const pid_t pid = Spawn(environment, m_folder.File("err.txt"));
    ASSERT_GT(pid, 0);
    const std::optional<int> status = WaitForExit(pid, std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << platform << " ended by a signal: " << WTERMSIG(*status);
    EXPECT_NE(WEXITSTATUS(*status), 0) << platform;
    const std::string error = ReadFile(m_folder.File("err.txt"));
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_NE(error.find("display :" + std::to_string(number)), std::string::npos) << error;
  }
}

TEST_F(ProgramTest, ASecondStartEndsAtOnceWithStatusZeroWhileTheFirstRuns) {
  std::vector<std::string> environment = m_base;
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  const pid_t first = Spawn(environment, m_folder.File("first.txt"));
  ASSERT_GT(first, 0);
  const std::string lock = m_folder.File("runtime/Vidorra.lock");
  bool held = false;
  // Up to 1500 tries 20 ms apart, about 30 s. Starting the second program before the lock is taken
  // would leave open which of the two is the first.
  for (int i = 0; i < 1500 && !held; ++i) {
    held = LockIsHeld(lock);
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(held) << ReadFile(m_folder.File("first.txt"));

  // The same environment gives both programs the same runtime folder, and so the same lock file.
  const pid_t second = Spawn(environment, m_folder.File("second.txt"));
  ASSERT_GT(second, 0);
  const std::optional<int> status = WaitForExit(second, std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(ReadFile(m_folder.File("second.txt")), "");  // silently

  int firstStatus = 0;
  // With WNOHANG, 0 means the child has not ended; otherwise its pid would come back. The kill and
  // the blocking wait after it leave no process behind.
  EXPECT_EQ(::waitpid(first, &firstStatus, WNOHANG), 0);  // the first one still runs
  ::kill(first, SIGKILL);
  ::waitpid(first, &firstStatus, 0);
}

}  // namespace
}  // namespace vidorra::test
