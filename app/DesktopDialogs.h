#pragma once
// Which file choosers the program gets: on a Wayland desktop (other than KDE, whose own theme
// already brings its dialogs) Qt is pointed at the desktop portal's dialogs when their plugin
// is installed, so choosing the output folder uses the desktop's own chooser (also inside a
// sandbox). A platform theme the user chose is kept. Called before the application object
// exists; no Qt.

#include <string>

namespace vidorra {

// The name of the portal's platform theme plugin file under <plugins>/platformthemes/.
inline constexpr const char* kPortalThemePlugin = "libqxdgdesktopportal.so";

// Sets QT_QPA_PLATFORMTHEME to the portal's theme when the session is Wayland, no theme is
// set, the desktop is not KDE and pluginsDir holds the plugin; true when it did.
bool PreferPortalDialogs(const std::string& pluginsDir);

}  // namespace vidorra
