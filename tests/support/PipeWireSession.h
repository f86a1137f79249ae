#pragma once
// A private desktop media session for tests: a session bus, PipeWire and WirePlumber, started
// with XDG_RUNTIME_DIR and HOME in a temporary folder (set for the whole test process while
// the object lives) and stopped by their process ids when it goes. Tests only.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {

class CPipeWireSession {
 public:
  // Starts everything and waits (up to 10 s) until PipeWire answers and WirePlumber runs.
  CPipeWireSession() {
    if (m_folder.Path().empty()) return;
    m_environment.Set("XDG_RUNTIME_DIR", m_folder.Path());
    m_environment.Set("HOME", m_folder.Path());
    m_environment.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_folder.File("bus"));
    m_environment.Unset("PIPEWIRE_REMOTE");
    m_environment.Unset("PIPEWIRE_RUNTIME_DIR");
    const std::string log = m_folder.File("session.log");
    if (!m_bus.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                      "--address=unix:path=" + m_folder.File("bus")}, log) ||
        !WaitFor([&] { return std::filesystem::exists(m_folder.File("bus")); })) {
      return;
    }
    if (!m_pipewire.Start({"pipewire"}, log) ||
        !WaitFor([&] { return std::filesystem::exists(m_folder.File("pipewire-0")); })) {
      return;
    }
    if (!m_wireplumber.Start({"wireplumber"}, log)) return;
    // WirePlumber is ready once it has announced itself as a client of PipeWire.
    m_bReady = WaitFor([&] { return Command("pw-cli ls Client").find("WirePlumber") != std::string::npos; });
  }
  ~CPipeWireSession() {
    m_wireplumber.Stop();
    m_pipewire.Stop();
    m_bus.Stop();
  }

  bool IsReady() const { return m_bReady; }
  const CTempFolder& Folder() const { return m_folder; }
  // What went wrong, for a failed start.
  std::string Log() const {
    std::ifstream in(m_folder.File("session.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The standard output of a shell command run in the session (errors discarded).
  static std::string Command(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
      char buffer[4096];
      size_t read = 0;
      while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, read);
      ::pclose(pipe);
    }
    return output;
  }

  // Polls condition every 50 ms until it holds or timeout passes.
  template <typename Condition>
  static bool WaitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // Whether a node with this node.name is in the graph now.
  static bool HasNode(const std::string& nodeName) {
    return Command("pw-cli ls Node").find("node.name = \"" + nodeName + "\"") != std::string::npos;
  }

 private:
  CTempFolder m_folder;
  CScopedEnvironment m_environment;
  CChildProcess m_bus;
  CChildProcess m_pipewire;
  CChildProcess m_wireplumber;
  bool m_bReady = false;
};

}  // namespace vidorra::test
