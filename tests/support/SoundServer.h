#pragma once
// A real sound server for one test: pulseaudio with a null sink and a 440 Hz sine source at
// 48 kHz, reached by ALSA's "default" device through the pulse plugin. home is the HOME of the
// test (the ALSA configuration goes there); the runtime folder is made inside it. The
// environment points at the server while the object lives; the server is stopped by its
// process id. Tests only; not thread-safe (the environment is changed).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/ScopedEnvironment.h"

namespace vidorra::test {

class CSoundServer {
 public:
  explicit CSoundServer(const std::string& home) {
    namespace fs = std::filesystem;
    const fs::path runtime = fs::path(home) / "runtime";
    std::error_code ignored;
    fs::create_directories(runtime, ignored);
    fs::permissions(runtime, fs::perms::owner_all, ignored);
    std::ofstream(fs::path(home) / ".asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    m_env.Set("HOME", home);
    m_env.Set("XDG_RUNTIME_DIR", runtime.string());
    m_env.Set("PULSE_SOURCE", "sine_input");
    m_env.Unset("PULSE_SERVER");
    const std::string command =
        "pulseaudio -n --daemonize=yes --exit-idle-time=-1 --use-pid-file=yes -L module-native-protocol-unix "
        "-L module-null-sink -L 'module-sine-source rate=48000 frequency=440' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    // The daemon writes its id once it is ready.
    const fs::path pidFile = runtime / "pulse" / "pid";
    for (int i = 0; i < 100 && m_pid <= 0; ++i) {
      std::ifstream in(pidFile);
      in >> m_pid;
      if (m_pid <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~CSoundServer() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    for (int i = 0; i < 100 && ::kill(m_pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::kill(m_pid, 0) == 0) ::kill(m_pid, SIGKILL);
  }
  CSoundServer(const CSoundServer&) = delete;
  CSoundServer& operator=(const CSoundServer&) = delete;

  bool IsRunning() const { return m_pid > 0 && ::kill(m_pid, 0) == 0; }

 private:
  CScopedEnvironment m_env;
  pid_t m_pid = -1;
};

}  // namespace vidorra::test
