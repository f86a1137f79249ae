// The portal's dialogs are chosen only on Wayland, only when installed, never over a theme
// the user set, and not on KDE.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/DesktopDialogs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {
namespace {

TEST(DesktopDialogsTest, ThePortalIsChosenOnlyWhereItFits) {
  CTempFolder plugins;
  std::filesystem::create_directories(plugins.File("platformthemes"));
  CTempFolder none;
  struct Case {
    const char* wayland;
    const char* theme;
    const char* desktop;
    bool installed;
    bool chosen;
  } cases[] = {
      {"wayland-0", nullptr, "GNOME", true, true},
      {"wayland-0", nullptr, nullptr, true, true},
      {nullptr, nullptr, "GNOME", true, false},         // X11: Qt's own choice
      {"wayland-0", "gtk3", "GNOME", true, false},      // the user's theme stays
      {"wayland-0", nullptr, "KDE", true, false},       // KDE brings its own dialogs
      {"wayland-0", nullptr, "GNOME", false, false},    // the plugin is not installed
  };
  std::ofstream(plugins.File(std::string("platformthemes/") + kPortalThemePlugin)) << "";
  for (const Case& c : cases) {
    CScopedEnvironment env;
    auto set = [&env](const char* name, const char* value) {
      if (value != nullptr) env.Set(name, value); else env.Unset(name);
    };
    set("WAYLAND_DISPLAY", c.wayland);
    set("QT_QPA_PLATFORMTHEME", c.theme);
    set("XDG_CURRENT_DESKTOP", c.desktop);
    EXPECT_EQ(PreferPortalDialogs(c.installed ? plugins.Path() : none.Path()), c.chosen)
        << (c.wayland ? "wayland " : "x11 ") << (c.theme ? c.theme : "-") << " " << (c.desktop ? c.desktop : "-");
    const char* theme = std::getenv("QT_QPA_PLATFORMTHEME");
    if (c.chosen) {
      ASSERT_NE(theme, nullptr);
      EXPECT_STREQ(theme, "xdgdesktopportal");
    } else {
      EXPECT_STREQ(theme, c.theme);
    }
  }
}

}  // namespace
}  // namespace vidorra::test
