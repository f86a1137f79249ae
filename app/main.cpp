// vidorra: the webcam studio.

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/VidorraApp.h"
#include "capture/FileSource.h"
#include "capture/MediaCodecs.h"
#include "capture/PlainPng.h"
#include "diag/StartupTimeline.h"
#include "recording/Recording.h"
#include "settings/Settings.h"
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
  // What the command line asks for is answered before anything needs a display.
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string unknown;
  switch (vidorra::ReadCommandLine(argc, argv, unknown)) {
    case vidorra::ECommandLine::kHelp:
      std::fputs(vidorra::HelpText().c_str(), stdout);
      return 0;
    case vidorra::ECommandLine::kVersion:
      std::fputs(vidorra::VersionText().c_str(), stdout);
      return 0;
    case vidorra::ECommandLine::kHeadless:
      // Without a window: no display is needed.
      vidorra::EnableStartupTimeline(vidorra::VerboseLogWanted() || vidorra::ReadVerboseLog(ExecutableFolder()));
      return vidorra::RunHeadless(args, ExecutableFolder());
    case vidorra::ECommandLine::kUnknown:
      std::fprintf(stderr, "vidorra: unknown option %s (vidorra --help lists the options)\n", unknown.c_str());
      return 2;
    case vidorra::ECommandLine::kRun:
      break;
  }
  // The verbose log stamps each step of the start.
  vidorra::EnableStartupTimeline(vidorra::VerboseLogWanted() || vidorra::ReadVerboseLog(ExecutableFolder()));
  vidorra::NoteStartupStep("main entered");
  // Videos and pictures other than plain PNGs as cameras need the media module: loaded
  // meanwhile, so the first camera is not kept waiting for it.
  std::thread mediaLoader;
  if (const char* cameras = std::getenv(vidorra::kCameraListVariable); cameras != nullptr) {
    const std::vector<vidorra::SCaptureSourceInfo> files = vidorra::ParseCameraList(cameras);
    if (std::any_of(files.begin(), files.end(), [](const auto& file) { return !vidorra::IsPlainPng(file.strPath); })) {
      mediaLoader = std::thread([] { vidorra::LoadMediaCodecs(); });
    }
  }
  const int result = vidorra::CVidorraApp::InitInstance(argc, argv);
  if (mediaLoader.joinable()) mediaLoader.join();
  return result;
}
