#include "app/VidorraApp.h"

#include <QLibraryInfo>
#include <QStringList>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

#include "app/DesktopDialogs.h"
#include "app/SingleInstance.h"
#include "app/VidorraDlg.h"

namespace vidorra {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Whether an X server answers at DISPLAY; otherwise false and a one-line reason. The window
// system's plugin aborts the process when it cannot connect, so this is asked first.
bool XServerAnswers(std::string& problem) {
  const char* display = std::getenv("DISPLAY");
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (!answers) {
    problem = std::string("cannot connect to the display ") + display +
              " (no X server answers there): start Vidorra in a desktop session";
  }
  return answers;
}

}  // namespace

bool CheckDisplay(std::string& problem) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && platform[0] != '\0') {
    // A list of platforms to try in order, each with optional ":options".
    for (const QString& entry : QString::fromLocal8Bit(platform).split(';', Qt::SkipEmptyParts)) {
      const QString name = entry.section(':', 0, 0).trimmed();
      if (name == "xcb") {
        if (IsSet("DISPLAY")) return XServerAnswers(problem);
      } else if (name.startsWith("wayland")) {
        if (IsSet("WAYLAND_DISPLAY")) return true;
      } else {
        return true;  // offscreen, vnc, eglfs, ...: no display server needed
      }
    }
    problem = std::string("QT_QPA_PLATFORM=") + platform +
              " needs a display, but DISPLAY / WAYLAND_DISPLAY is not set";
    return false;
  }
  if (IsSet("WAYLAND_DISPLAY")) return true;
  if (IsSet("DISPLAY")) return XServerAnswers(problem);
  problem = "no display found (DISPLAY and WAYLAND_DISPLAY are not set): start Vidorra in a "
            "desktop session";
  return false;
}

CVidorraApp::CVidorraApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Vidorra"));
  // Hidden to the tray is still running; the main window ends the run itself.
  setQuitOnLastWindowClosed(false);
}

int CVidorraApp::InitInstance(int& argc, char** argv) {
  static CSingleInstanceLock instanceLock;  // held until the process exits
  if (!instanceLock.Acquire(CSingleInstanceLock::DefaultPath())) return 0;
  if (!instanceLock.Problem().empty()) {
    std::fprintf(stderr, "vidorra: %s; running without the single-instance guard\n",
                 instanceLock.Problem().c_str());
  }

  PreferPortalDialogs(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
  CVidorraApp application(argc, argv);
  CVidorraDlg dialog(applicationDirPath());
  connect(&dialog, &QDialog::finished, &application, &QCoreApplication::quit);
  dialog.Initialize();
  dialog.show();
  exec();

  if (!dialog.IsFrameThreadDone()) {
    // The frame thread did not finish within the shutdown wait: end the process without
    // destroying what it still uses.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace vidorra
