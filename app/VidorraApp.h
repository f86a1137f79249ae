#pragma once
// CVidorraApp: the application object. InitInstance lets only one instance run (a second one
// ends at once, silently and before it touches the display, with status 0), then makes the
// application object, shows the main window and runs until it ends.

#include <QApplication>

#include <string>


namespace vidorra {

// Whether the window system Qt would use is reachable by the environment (DISPLAY,
// WAYLAND_DISPLAY, QT_QPA_PLATFORM; an X display must also answer a connection); otherwise
// false and a one-line reason. Called before the
// application object exists, which would abort without a display.
bool CheckDisplay(std::string& problem);

class CVidorraApp : public QApplication {
  Q_OBJECT

 public:
  CVidorraApp(int& argc, char** argv);

  // The whole run; the process's exit status.
  static int InitInstance(int& argc, char** argv);
};

}  // namespace vidorra
