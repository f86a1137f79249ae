// vidorra: the webcam studio.

#include <cstdio>
#include <string>

#include "app/VidorraApp.h"

int main(int argc, char** argv) {
  // What the command line asks for is answered before anything needs a display.
  std::string unknown;
  switch (vidorra::ReadCommandLine(argc, argv, unknown)) {
    case vidorra::ECommandLine::kHelp:
      std::fputs(vidorra::HelpText().c_str(), stdout);
      return 0;
    case vidorra::ECommandLine::kVersion:
      std::fputs(vidorra::VersionText().c_str(), stdout);
      return 0;
    case vidorra::ECommandLine::kUnknown:
      std::fprintf(stderr, "vidorra: unknown option %s (vidorra --help lists the options)\n", unknown.c_str());
      return 2;
    case vidorra::ECommandLine::kRun:
      break;
  }
  return vidorra::CVidorraApp::InitInstance(argc, argv);
}
