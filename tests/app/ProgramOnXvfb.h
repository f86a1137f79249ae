#pragma once
// The built program as a user runs it, for tests of how it meets the desktop: its own virtual X
// server, a private home and runtime folder, a video file as its camera, started from its run
// folder and driven with real pointer events (xdotool). Tests only.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/recording/MediaProbe.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {

class CProgramOnXvfb : public ::testing::Test {
 protected:
  // Window coordinates of the buttons (the window is moved to the screen's corner).
  static constexpr int kRecordX = 104, kRecordY = 55;
  static constexpr int kTrayX = 865, kTrayY = 14;

  void SetUp() override {
    ASSERT_TRUE(HaveMediaTools());
    ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v Xvfb >/dev/null"), 0)
        << "Xvfb and xdotool (scripts/setup-deps.sh) are needed";
    std::filesystem::create_directories(m_home.File("runtime"));
    std::filesystem::permissions(m_home.File("runtime"), std::filesystem::perms::owner_all);
    m_env.Set("HOME", m_home.Path());
    m_env.Set("XDG_RUNTIME_DIR", m_home.File("runtime"));
    m_env.Set("XDG_CONFIG_HOME", m_home.File(".config"));
    m_env.Set("XDG_STATE_HOME", m_home.File(".state"));
    m_env.Set("QT_QPA_PLATFORM", "xcb");
    m_env.Unset("WAYLAND_DISPLAY");
    m_env.Unset("DBUS_SESSION_BUS_ADDRESS");
    StartXServer();
    ASSERT_FALSE(m_display.empty()) << ReadText(m_home.File("xvfb.txt"));
    m_env.Set("DISPLAY", m_display);
    // The camera: a moving test pattern, 640 × 480 at 20 frames a second.
    const std::string clip = m_home.File("camera.avi");
    RunAndRead("ffmpeg -v error -f lavfi -i testsrc=size=640x480:rate=20 -t 3 -c:v mjpeg -q:v 5 " + ShellQuote(clip));
    ASSERT_TRUE(std::filesystem::exists(clip));
    m_env.Set("VIDORRA_CAMERAS", "Clip=" + clip);
  }

  static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void StartXServer() {
    // -displayfd: the server picks a free display and writes its number once it listens.
    // -noreset: the program's display check connects and leaves first; a server that resets
    // when its last client leaves refuses the program's own connection for a moment then.
    if (!m_xserver.Start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                         m_home.File("xvfb.txt"))) {
      return;
    }
    WaitFor(
        [&] {
          std::istringstream lines(ReadText(m_home.File("xvfb.txt")));
          for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) m_display = ":" + line;
          }
          return !m_display.empty();
        },
        std::chrono::seconds(10));
  }

  // Starts the program from its run folder, its output into name.txt in the home folder.
  bool StartProgram(CChildProcess& program, const std::string& name = "vidorra") {
    return program.Start({std::string(VIDORRA_RUN_DIR) + "/vidorra"}, m_home.File(name + ".txt"));
  }

  // xdotool with the given arguments; its output.
  static std::string Xdo(const std::string& arguments) { return RunAndRead("xdotool " + arguments + " 2>&1"); }

  // The id of the program's visible window, or "" when none is shown.
  static std::string VisibleWindow() {
    std::string window = Xdo("search --onlyvisible --name '^Vidorra [0-9]'");
    window = window.substr(0, window.find('\n'));
    return !window.empty() && window.find_first_not_of("0123456789") == std::string::npos ? window : "";
  }

  // Waits for the window and moves it to the screen's corner; false when it did not appear.
  bool FindWindow() {
    if (!WaitFor([&] { return !(m_window = VisibleWindow()).empty(); }, std::chrono::seconds(30))) return false;
    Xdo("windowmove " + m_window + " 0 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
  }

  void Click(int x, int y) {
    Xdo("mousemove --window " + m_window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }

  // The recordings in the output folder.
  std::vector<std::string> Recordings() const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_home.File("VelorinOutput"), error)) {
      if (entry.path().extension() == ".avi") found.push_back(entry.path().string());
    }
    return found;
  }

  CTempFolder m_home;
  CScopedEnvironment m_env;
  CChildProcess m_xserver;
  std::string m_display;
  std::string m_window;
};

}  // namespace vidorra::test
