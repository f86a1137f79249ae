#include "app/VidorraApp.h"

#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/InstanceChannel.h"
#include "app/DesktopDialogs.h"
#include "app/SingleInstance.h"
#include "app/VidorraDlg.h"
#include "studio/Headless.h"
#include "diag/Log.h"
#include "diag/StartupTimeline.h"

#ifndef VIDORRA_VERSION
#define VIDORRA_VERSION "unknown"
#endif

namespace vidorra {
namespace {

// How long a second start waits for the running program to answer.
constexpr std::chrono::seconds kShowRequestWait(5);

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// ---- The window system ----

// Whether an X server answers at DISPLAY; otherwise false and a one-line reason. The window
// system's plugin aborts the process when it cannot connect, so this is asked first.
bool XServerAnswers(std::string& problem) {
  const std::string display = Environment("DISPLAY");
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (!answers) {
    problem = "cannot connect to the display " + display +
              " (no X server answers there): start Vidorra in a desktop session";
  }
  return answers;
}

// Whether a Wayland compositor listens at WAYLAND_DISPLAY (a name in XDG_RUNTIME_DIR or a
// path; "wayland-0" when unset).
bool WaylandAnswers(std::string& problem) {
  std::string name = Environment("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  const std::string path = name[0] == '/' ? name : Environment("XDG_RUNTIME_DIR") + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  bool answers = false;
  if (path.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    answers = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
  }
  if (!answers) problem = "no Wayland compositor answers at " + path;
  return answers;
}

// The folders Qt looks for platform plugins in.
QStringList PlatformPluginFolders() {
  QStringList folders;
  if (IsSet("QT_QPA_PLATFORM_PLUGIN_PATH")) folders << QString::fromLocal8Bit(std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"));
  for (const QString& folder : QString::fromLocal8Bit(Environment("QT_PLUGIN_PATH").c_str()).split(':', Qt::SkipEmptyParts)) {
    folders << folder + "/platforms";
  }
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
  return folders;
}

// Whether the plugin of platform (the name before any ":options") is installed: libq<name>.so,
// or for the Wayland names any of Qt's Wayland client plugins.
bool PlatformPluginInstalled(const QString& platform) {
  const bool wayland = platform.startsWith(QLatin1String("wayland"));
  const QString exact = "libq" + platform + ".so";
  for (const QString& folder : PlatformPluginFolders()) {
    DIR* directory = ::opendir(folder.toLocal8Bit().constData());
    if (directory == nullptr) continue;
    bool found = false;
    while (const dirent* entry = ::readdir(directory)) {
      const QString name = QString::fromLocal8Bit(entry->d_name);
      if (name == exact || (wayland && name.startsWith(QLatin1String("libqwayland")) && name.endsWith(".so"))) {
        found = true;
        break;
      }
    }
    ::closedir(directory);
    if (found) return true;
  }
  return false;
}

// What the missing plugin of platform is called for the user.
std::string MissingPluginText(const QString& platform) {
  if (platform.startsWith(QLatin1String("wayland"))) {
    return "Qt's Wayland platform plugin is not installed (Debian: qt6-wayland)";
  }
  if (platform == QLatin1String("xcb")) return "Qt's X11 platform plugin is not installed (Debian: qt6-qpa-plugins)";
  return "Qt's platform plugin \"" + platform.toStdString() + "\" is not installed";
}

// ---- Ending the run ----

// The running main window (GUI thread), for the ends that come from outside the event loop.
CVidorraDlg* g_pRunningDialog = nullptr;
QtMessageHandler g_previousMessageHandler = nullptr;
int g_signalPipe[2] = {-1, -1};

// Async-signal-safe: the signal's number goes into the pipe the event loop watches.
void OnTerminationSignal(int number) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
  errno = savedErrno;
}

// SIGTERM, SIGINT and SIGHUP go into the pipe from now on; the event loop reads it once it
// runs, so a signal during start-up still ends the run in order. Later signals are read and
// ignored while the shutdown runs (a logout often sends more than one).
bool CatchTerminationSignals() {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
  return true;
}

// The display connection is gone and the window system's plugin is about to end the process
// without returning: stop the recording and the threads as the close button does (GUI thread),
// then end at once, before the process's destructors run under threads that may still be
// inside the window system.
[[noreturn]] void EndAfterDisplayLoss() {
  static bool ending = false;  // a second warning from inside the shutdown
  if (!ending) {
    ending = true;
    if (g_pRunningDialog != nullptr && !g_pRunningDialog->IsShuttingDown()) {
      LogLine("The display connection was lost: shutting down.\n");
      g_pRunningDialog->OnExitCommand();
    }
  }
  std::fflush(nullptr);
  std::_Exit(1);
}

// The warnings Qt's X11 and Wayland plugins give right before they end the process.
bool IsDisplayLossMessage(const QString& message) {
  return message.startsWith(QLatin1String("The X11 connection broke")) ||
         message.startsWith(QLatin1String("The Wayland connection broke")) ||
         message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previousMessageHandler != nullptr) g_previousMessageHandler(type, context, message);
  if (type != QtWarningMsg || g_pRunningDialog == nullptr || !IsDisplayLossMessage(message)) return;
  if (QThread::currentThread() == g_pRunningDialog->thread()) EndAfterDisplayLoss();
  // Another thread: the GUI thread runs the shutdown while this one waits.
  QMetaObject::invokeMethod(g_pRunningDialog, [] { EndAfterDisplayLoss(); }, Qt::BlockingQueuedConnection);
}

// exit() from inside the run (the X11 plugin's way to end on a lost connection): the same
// orderly end, when it comes on the GUI thread.
void OnExitDuringRun() {
  if (g_pRunningDialog != nullptr && QThread::currentThread() == g_pRunningDialog->thread()) {
    EndAfterDisplayLoss();
  }
}

}  // namespace

ECommandLine ReadCommandLine(int argc, char** argv, std::string& unknown) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i] != nullptr ? argv[i] : "";
    if (argument == "--help" || argument == "-h") return ECommandLine::kHelp;
    if (argument == "--version" || argument == "-v") return ECommandLine::kVersion;
  }
  // The headless runner reads its own options.
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && std::string(argv[i]) == kHeadlessOption) return ECommandLine::kHeadless;
  }
  // Qt takes its options with one or two dashes (-platform, --platform); anything else that
  // looks like a long option is a typing error worth a line.
  static const char* const kQtOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                           "qwindowgeometry", "qwindowicon", "qwindowtitle", "reverse",
                                           "session", "display", "name", "nograb", "dograb", "visual",
                                           "geometry", "icon", "title", "style", "stylesheet", "widgetcount",
                                           "qmljsdebugger", "testability"};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i] != nullptr ? argv[i] : "";
    if (argument.rfind("--", 0) != 0) continue;
    const std::string name = argument.substr(2, argument.find('=') - 2);
    bool known = false;
    for (const char* option : kQtOptions) known = known || name == option;
    if (!known) {
      unknown = argument;
      return ECommandLine::kUnknown;
    }
  }
  return ECommandLine::kRun;
}

std::string HelpText() {
  return "Usage: vidorra [--help] [--version] [Qt options such as -platform xcb]\n"
         "Vidorra: a webcam studio with live effects, painting, snapshots and recordings.\n"
         "\n"
         "  -h, --help     print this text and end\n"
         "  -v, --version  print the version and end\n" +
         std::string(HeadlessUsage()) +
         "\n"
         "Environment:\n"
         "  VIDORRA_CAMERAS=\"NAME=PATH;...\"  pictures or videos offered as cameras\n"
         "  QT_QPA_PLATFORM=xcb|wayland       the window system (chosen by itself otherwise)\n"
         "\n"
         "A second start while Vidorra runs shows the running window.\n";
}

std::string VersionText() { return std::string("Vidorra ") + VIDORRA_VERSION + "\n"; }

bool CheckDisplay(std::string& problem, std::string& note) {
  note.clear();
  QStringList order;  // what Qt would try, in its order
  const bool explicitChoice = IsSet("QT_QPA_PLATFORM");
  if (explicitChoice) {
    order = QString::fromLocal8Bit(std::getenv("QT_QPA_PLATFORM")).split(';', Qt::SkipEmptyParts);
  } else {
    if (IsSet("WAYLAND_DISPLAY") || Environment("XDG_SESSION_TYPE") == "wayland") order << QStringLiteral("wayland");
    if (IsSet("DISPLAY")) order << QStringLiteral("xcb");
  }
  if (order.isEmpty()) {
    problem = "no display found (DISPLAY and WAYLAND_DISPLAY are not set): start Vidorra in a desktop session";
    return false;
  }
  std::string firstProblem;
  for (int i = 0; i < order.size(); ++i) {
    const QString entry = order[i].trimmed();
    const QString name = entry.section(':', 0, 0);
    std::string reason;
    bool usable = PlatformPluginInstalled(name);
    if (!usable) {
      reason = MissingPluginText(name);
    } else if (name == QLatin1String("xcb")) {
      usable = IsSet("DISPLAY") ? XServerAnswers(reason) : false;
      if (!IsSet("DISPLAY")) reason = "QT_QPA_PLATFORM=xcb needs a display, but DISPLAY is not set";
    } else if (name.startsWith(QLatin1String("wayland"))) {
      usable = WaylandAnswers(reason);
    }  // offscreen, vnc, eglfs, ...: no display server needed
    if (usable) {
      if (i > 0) {
        ::setenv("QT_QPA_PLATFORM", entry.toLocal8Bit().constData(), 1);
        note = firstProblem + "; using " + (name == QLatin1String("xcb") ? "the X display " + Environment("DISPLAY")
                                                                           : name.toStdString());
      }
      return true;
    }
    if (firstProblem.empty()) firstProblem = reason;
  }
  problem = firstProblem;
  return false;
}

CVidorraApp::CVidorraApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Vidorra"));
  setApplicationVersion(QStringLiteral(VIDORRA_VERSION));
  // Hidden to the tray is still running; the main window ends the run itself.
  setQuitOnLastWindowClosed(false);
}

int CVidorraApp::InitInstance(int& argc, char** argv) {
  static CSingleInstanceLock instanceLock;  // held until the process exits
  if (!instanceLock.Acquire(CSingleInstanceLock::DefaultPath())) {
    // Another run holds the lock: it shows its window, this one ends.
    std::string problem;
    const std::string token = IsSet("XDG_ACTIVATION_TOKEN") ? Environment("XDG_ACTIVATION_TOKEN")
                                                             : Environment("DESKTOP_STARTUP_ID");
    if (!CInstanceChannel::AskRunningToShow(CInstanceChannel::DefaultPath(), token, kShowRequestWait, problem)) {
      std::fprintf(stderr, "vidorra: already running, but its window could not be shown: %s\n", problem.c_str());
    }
    return 0;
  }
  if (!instanceLock.Problem().empty()) {
    std::fprintf(stderr, "vidorra: %s; running without the single-instance guard\n",
                 instanceLock.Problem().c_str());
  }
  std::string problem, note;
  if (!CheckDisplay(problem, note)) {
    std::fprintf(stderr, "vidorra: cannot start: %s\n", problem.c_str());
    return 1;
  }
  if (!note.empty()) std::fprintf(stderr, "vidorra: %s\n", note.c_str());
  const bool signalsCaught = CatchTerminationSignals();

  NoteStartupStep("display checked");
  PreferPortalDialogs(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
  CVidorraApp application(argc, argv);
  NoteStartupStep("application object made");
  CVidorraDlg dialog(applicationDirPath());
  connect(&dialog, &QDialog::finished, &application, &QCoreApplication::quit);

  CInstanceChannel channel;
  if (channel.Listen(CInstanceChannel::DefaultPath())) {
    connect(&channel, &CInstanceChannel::ShowRequested, &dialog, [&dialog](const QString& token) {
      if (dialog.IsShuttingDown()) return;
      // A Wayland compositor raises a window only with the token of the start that asked.
      if (!token.isEmpty() && platformName().startsWith(QLatin1String("wayland"))) {
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
      }
      dialog.showNormal();  // also back from the tray
      dialog.raise();
      dialog.activateWindow();
    });
  } else {
    LogLine("%s.\n", channel.Problem().c_str());
  }

  std::unique_ptr<QSocketNotifier> signalNotifier;
  if (signalsCaught) {
    signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(signalNotifier.get(), &QSocketNotifier::activated, &dialog, [&dialog] {
      unsigned char number = 0;
      while (::read(g_signalPipe[0], &number, 1) == 1) {
        if (dialog.IsShuttingDown()) continue;
        LogLine("%s received: shutting down.\n", strsignal(number));
        dialog.OnExitCommand();
        // A dialog or message box open over the window runs its own loop: end it too, so the
        // run really ends.
        for (QWidget* widget : topLevelWidgets()) {
          if (widget == &dialog || !widget->isVisible() || !widget->isModal()) continue;
          if (auto* modal = qobject_cast<QDialog*>(widget)) {
            modal->reject();
          } else {
            widget->close();
          }
        }
      }
    });
  }
  g_pRunningDialog = &dialog;
  g_previousMessageHandler = qInstallMessageHandler(OnQtMessage);
  static bool exitHookSet = false;
  if (!exitHookSet) exitHookSet = std::atexit(OnExitDuringRun) == 0;

  dialog.Initialize();
  dialog.show();
  NoteStartupStep("window shown");
  exec();
  g_pRunningDialog = nullptr;

  if (!dialog.IsFrameThreadDone()) {
    // The frame thread did not finish within the shutdown wait: end the process without
    // destroying what it still uses.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace vidorra
