#pragma once
// A program the test starts and stops by its process id: started with the test's environment,
// its standard output and error into a file (or /dev/null), ended with SIGTERM (SIGKILL when
// it does not go within a second) when the object goes. Tests only.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vidorra::test {

class CChildProcess {
 public:
  CChildProcess() = default;
  ~CChildProcess() { Stop(); }
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  // Starts argv[0] (looked up in PATH); false when it could not be started.
  bool Start(const std::vector<std::string>& argv, const std::string& outputFile = "/dev/null") {
    Stop();
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int result = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) m_pid = -1;
    return m_pid > 0;
  }

  // True while the program runs.
  bool IsRunning() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      m_exitStatus = status;
      return false;
    }
    return true;
  }

  // Waits at most timeout for the program to end by itself; true when it has.
  bool WaitExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (IsRunning()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  void Stop() {
    if (!IsRunning()) return;
    ::kill(m_pid, SIGTERM);
    if (!WaitExit(std::chrono::seconds(1))) {
      ::kill(m_pid, SIGKILL);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
      m_pid = -1;
    }
  }

  pid_t Pid() const { return m_pid; }
  int ExitStatus() const { return m_exitStatus; }  // the waitpid status once ended

 private:
  pid_t m_pid = -1;
  int m_exitStatus = -1;
};

}  // namespace vidorra::test
