#include "settings/Settings.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/IniFile.h"

namespace vidorra {
namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = ::getpwuid(::getuid());
  if (entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/tmp";
}

std::string ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/Vidorra";
  return HomeFolder() + "/.config/Vidorra";
}

}  // namespace

std::string DefaultOutputFolder() { return HomeFolder() + "/" + kDefaultOutputFolderName; }

std::string SettingsFilePathFor(const std::string& exeDir, bool exeDirWritable) {
  if (exeDirWritable) return exeDir + "/" + kSettingsFileName;
  return ConfigFolder() + "/" + kSettingsFileName;
}

std::string SettingsFilePath(const std::string& exeDir) {
  return SettingsFilePathFor(exeDir, !exeDir.empty() && ::access(exeDir.c_str(), W_OK) == 0);
}

std::string ReadOutputFolder(const std::string& exeDir) {
  const std::string folder = CIniFile(SettingsFilePath(exeDir))
                                 .GetString(kSettingsSection, kSettingsOutputFolderKey,
                                            DefaultOutputFolder());
  ::mkdir(folder.c_str(), 0777);  // an existing folder or a missing parent is fine
  return folder;
}

bool WriteOutputFolder(const std::string& exeDir, const std::string& folder) {
  const std::string path = SettingsFilePath(exeDir);
  if (path.rfind(ConfigFolder(), 0) == 0) {
    // The configuration folder and its parent may not exist yet.
    const std::string config = ConfigFolder();
    ::mkdir(config.substr(0, config.rfind('/')).c_str(), 0700);
    ::mkdir(config.c_str(), 0700);
  }
  return CIniFile(path).WriteString(kSettingsSection, kSettingsOutputFolderKey, folder) != 0;
}

}  // namespace vidorra
