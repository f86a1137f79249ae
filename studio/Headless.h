#pragma once
// `vidorra --headless [--camera NAME] [--effect PKG.eft]...`: the studio without a window —
// the camera, the effects and the shared camera (PipeWire node, and v4l2loopback where
// present) — until SIGINT, SIGTERM or SIGHUP, which end it in order. One line on start says
// which camera and effects are live and the node's name; problems go to stderr.

#include <string>
#include <vector>

namespace vidorra {

inline constexpr const char* kHeadlessOption = "--headless";

// args: the command line without the program name (it holds kHeadlessOption); exeDir: where
// the settings and data files are. Returns the process's exit status: 0 after a signal, 2 for
// a wrong command line, 1 when the camera or an effect cannot be used.
int RunHeadless(const std::vector<std::string>& args, const std::string& exeDir);

// The usage lines of the headless mode, for --help.
const char* HeadlessUsage();

}  // namespace vidorra
