/*
 * Runs through the conditions for portal dialogs and changes the environment only after all of
 * them hold.
 */
#include "app/DesktopDialogs.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vidorra {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool PreferPortalDialogs(const std::string& pluginsDir) {
  if (!IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORMTHEME")) return false;
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  // Searched as a substring because the variable can be a colon-separated list.
  if (desktop != nullptr && std::string(desktop).find("KDE") != std::string::npos) return false;
  std::error_code error;
  const std::filesystem::path plugin = std::filesystem::path(pluginsDir) / "platformthemes" / kPortalThemePlugin;
  // With the error argument a failed lookup counts as no plugin instead of throwing.
  if (!std::filesystem::is_regular_file(plugin, error)) return false;
  return ::setenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal", 0) == 0;
}

}  // namespace vidorra
