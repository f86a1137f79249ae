#pragma once
// CVidorraApp: the application object. InitInstance lets only one instance run (a second one
// asks the first to show its window and ends, before it touches the display, with status 0),
// then makes the application object, shows the main window and runs until it ends. A logout
// or a closed terminal (SIGTERM, SIGHUP), Ctrl+C (SIGINT) and a lost display connection end
// the run the way the close button does: the recording is stopped and its file completed.

#include <QApplication>

#include <string>

namespace vidorra {

// What the command line asks for before anything else runs.
// kHeadless: --headless, the studio without a window (studio/Headless.h reads its options).
enum class ECommandLine { kRun, kHelp, kVersion, kHeadless, kUnknown };
// Reads argv: "--help"/"-h" and "--version"/"-v" print and end; Qt's own options (such as
// "-platform xcb") and anything else run the program. unknown: an option starting with "--"
// that neither Vidorra nor Qt knows (kUnknown), for a one-line complaint.
ECommandLine ReadCommandLine(int argc, char** argv, std::string& unknown);
// The texts printed for kHelp and kVersion (each ends with a line end).
std::string HelpText();
std::string VersionText();

// Decides the window system before the application object exists, which would abort without
// one: Qt's choice (QT_QPA_PLATFORM, else Wayland when the session is one, then X) is walked
// in order and the first platform whose plugin is installed and whose display answers is
// taken. When that is not Qt's first choice (a Wayland session without Qt's Wayland plugin,
// an X display still there) QT_QPA_PLATFORM is set to it and note says so in one line.
// False, with a one-line reason, when nothing is usable.
bool CheckDisplay(std::string& problem, std::string& note);

class CVidorraApp : public QApplication {
  Q_OBJECT

 public:
  CVidorraApp(int& argc, char** argv);

  // The whole run; the process's exit status.
  static int InitInstance(int& argc, char** argv);
};

}  // namespace vidorra
