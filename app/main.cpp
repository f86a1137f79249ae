// vidorra: the webcam studio.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "app/VidorraApp.h"
#include "studio/Headless.h"

namespace {

// The folder of the running executable, where the program's files are.
std::string ExecutableFolder() {
  char path[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string folder = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string(".");
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string(".") : folder.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    // Without a window: no display is needed.
    if (arg == vidorra::kHeadlessOption) return vidorra::RunHeadless(args, ExecutableFolder());
  }
  std::string problem;
  if (!vidorra::CheckDisplay(problem)) {
    std::fprintf(stderr, "vidorra: cannot start: %s\n", problem.c_str());
    return 1;
  }
  return vidorra::CVidorraApp::InitInstance(argc, argv);
}
