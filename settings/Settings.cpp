/*
 * Finds the settings file and turns its text values into folders, switches and the face finder's
 * name. The path is worked out from exeDir on each call and the file is read again through
 * CIniFile, so nothing is cached and a change made outside the program is seen at the next read.
 * The file lies beside the executable when that folder is writable, otherwise in the user's
 * configuration folder. Writers go through WriteSetting, and readers replace values they do not
 * accept with a default.
 */
#include "settings/Settings.h"

#include <cctype>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/IniFile.h"

namespace vidorra {
namespace {

// An unset or empty HOME leads to the user database, and /tmp is the last resort, so the result is
// not empty when HOME is missing.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = ::getpwuid(::getuid());
  if (entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/tmp";
}

std::string ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as it would make the place depend on the current
  // directory.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/Vidorra";
  return HomeFolder() + "/.config/Vidorra";
}

}  // namespace

// Writes one key of the settings file, making the configuration folder first when the file
// lives there (the folder and its parent may not exist yet).
bool WriteSetting(const std::string& exeDir, const char* key, const std::string& value) {
  const std::string path = SettingsFilePath(exeDir);
  // rfind with position 0 tests only the start of the path, so a settings file beside the
  // executable normally creates no folders.
  if (path.rfind(ConfigFolder(), 0) == 0) {
    // mkdir makes one level at a time, so the parent comes first. The results are not checked: an
    // existing folder is fine, and a folder that could not be made shows up when WriteString fails
    // to create its temporary file.
    const std::string config = ConfigFolder();
    ::mkdir(config.substr(0, config.rfind('/')).c_str(), 0700);
    ::mkdir(config.c_str(), 0700);
  }
  return CIniFile(path).WriteString(kSettingsSection, key, value) != 0;
}

// The value of key in lower case, or fallback.
std::string ReadLowerCase(const std::string& exeDir, const char* key, const char* fallback) {
  std::string value = CIniFile(SettingsFilePath(exeDir)).GetString(kSettingsSection, key, fallback);
  // tolower is undefined for negative values other than EOF, which a plain char above 127 can be,
  // hence the cast.
  for (char& c : value) c = char(std::tolower(static_cast<unsigned char>(c)));
  return value;
}

std::string DefaultOutputFolder() { return HomeFolder() + "/" + kDefaultOutputFolderName; }

std::string SettingsFilePathFor(const std::string& exeDir, bool exeDirWritable) {
  if (exeDirWritable) return exeDir + "/" + kSettingsFileName;
  return ConfigFolder() + "/" + kSettingsFileName;
}

std::string SettingsFilePath(const std::string& exeDir) {
  // The folder's write permission decides, not the file's, because CIniFile creates a temporary
  // file there and renames it. An empty exeDir goes to the configuration folder.
  return SettingsFilePathFor(exeDir, !exeDir.empty() && ::access(exeDir.c_str(), W_OK) == 0);
}

// Looks only at the first character: "clips" and "~/clips" are refused, and a folder that does not
// exist passes.
bool IsLocalOutputFolder(const std::string& folder) { return !folder.empty() && folder[0] == '/'; }

std::string ReadOutputFolder(const std::string& exeDir, std::string* problem) {
  if (problem != nullptr) problem->clear();
  std::string folder = CIniFile(SettingsFilePath(exeDir))
                           .GetString(kSettingsSection, kSettingsOutputFolderKey, DefaultOutputFolder());
  if (!IsLocalOutputFolder(folder)) {
    const std::string refused = folder;
    folder = DefaultOutputFolder();
    // An empty entry in the file takes the default silently; only a non-empty refused value, such
    // as "clips", is reported.
    if (!refused.empty() && problem != nullptr) {
      *problem = "The output folder \"" + refused + "\" in the settings file is not an absolute local folder; "
                 "recordings and snapshots go to \"" + folder + "\" instead.";
    }
  }
  ::mkdir(folder.c_str(), 0777);  // an existing folder or a missing parent is fine
  return folder;
}

bool WriteOutputFolder(const std::string& exeDir, const std::string& folder) {
  return WriteSetting(exeDir, kSettingsOutputFolderKey, folder);
}

// A yes/no key: "0", "false", "no" and "off" (any case) say no, "1", "true", "yes" and "on"
// yes; anything else, or no key, gives the default.
bool ReadSwitch(const std::string& exeDir, const char* key, bool fallback) {
  const std::string value = ReadLowerCase(exeDir, key, "");
  if (value == "0" || value == "false" || value == "no" || value == "off") return false;
  if (value == "1" || value == "true" || value == "yes" || value == "on") return true;
  return fallback;
}

bool ReadVirtualCamera(const std::string& exeDir) { return ReadSwitch(exeDir, kSettingsVirtualCameraKey, true); }

bool ReadVerboseLog(const std::string& exeDir) { return ReadSwitch(exeDir, kSettingsVerboseLogKey, false); }

bool WriteVirtualCamera(const std::string& exeDir, bool on) {
  // Both texts are among the words ReadSwitch knows, so the choice reads back as it was written.
  return WriteSetting(exeDir, kSettingsVirtualCameraKey, on ? "1" : "0");
}

bool ReadLiveThumbnails(const std::string& exeDir) { return ReadSwitch(exeDir, kSettingsLiveThumbnailsKey, true); }

// Off must be stored as "0", since a missing key reads as on.
bool WriteLiveThumbnails(const std::string& exeDir, bool on) {
  return WriteSetting(exeDir, kSettingsLiveThumbnailsKey, on ? "1" : "0");
}

namespace {
// Used for reading and writing alike: "Classic" becomes "classic", and any other text becomes
// "neural", so callers get one of these two words and WriteFaceFinder stores no other.
std::string FaceFinderValue(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text == "classic" ? "classic" : "neural";
}
}  // namespace

std::string ReadFaceFinder(const std::string& exeDir) {
  return FaceFinderValue(ReadLowerCase(exeDir, kSettingsFaceFinderKey, "neural"));
}

bool WriteFaceFinder(const std::string& exeDir, const std::string& finder) {
  return WriteSetting(exeDir, kSettingsFaceFinderKey, FaceFinderValue(finder));
}

// Without the key, or with a word ReadSwitch does not know, the answer is false, unlike the live
// thumbnails and the virtual camera.
bool ReadSnapshotCountdown(const std::string& exeDir) {
  return ReadSwitch(exeDir, kSettingsSnapshotCountdownKey, false);
}

bool WriteSnapshotCountdown(const std::string& exeDir, bool on) {
  return WriteSetting(exeDir, kSettingsSnapshotCountdownKey, on ? "1" : "0");
}

}  // namespace vidorra
