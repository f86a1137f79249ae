/*
 * Moves the settings window's choices between an SStudioChoices and the ini file as text, one key
 * at a time. Reading and writing mirror each other: an unset camera size is written as empty text,
 * which parses back to no choice. Formats pass through unchecked, while a camera size must parse.
 */
#include "settings/StudioChoices.h"

#include <cstdio>

#include "settings/IniFile.h"
#include "settings/Settings.h"

namespace vidorra {

namespace {

constexpr int kLargestCameraSide = 7680;

// The value of key as kept (case and all), or fallback.
std::string ReadAsKept(const std::string& exeDir, const char* key, const std::string& fallback) {
  return CIniFile(SettingsFilePath(exeDir)).GetString(kSettingsSection, key, fallback);
}

}  // namespace

SCameraSizeChoice ParseCameraSize(const std::string& text) {
  int width = 0, height = 0;
  char separator = 0, rest = 0;
  // The last %c matches only when something follows the height, so exactly 3 conversions means a
  // complete size: "640x480" gives 3, "640x480p" gives 4 and is refused, "640x" gives 2.
  if (std::sscanf(text.c_str(), " %d %c %d %c", &width, &separator, &height, &rest) != 3) return {};
  if (separator != 'x' && separator != 'X') return {};
  if (width < 1 || height < 1 || width > kLargestCameraSide || height > kLargestCameraSide) return {};
  return {width, height};
}

std::string CameraSizeText(SCameraSizeChoice size) {
  if (!size.IsSet()) return {};
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

SStudioChoices ReadStudioChoices(const std::string& exeDir) {
  SStudioChoices choices;
  choices.recordFormat = ReadLowerCase(exeDir, kSettingsRecordFormatKey, "avi");
  choices.snapshotFormat = ReadLowerCase(exeDir, kSettingsSnapshotFormatKey, "jpeg");
  choices.cameraSize = ParseCameraSize(ReadLowerCase(exeDir, kSettingsCameraSizeKey, ""));
  choices.microphone = ReadAsKept(exeDir, kSettingsMicrophoneKey, kDefaultMicrophone);
  // An empty value also becomes the default, so the microphone returned here is never empty.
  if (choices.microphone.empty()) choices.microphone = kDefaultMicrophone;
  choices.mirrorPreview = ReadSwitch(exeDir, kSettingsMirrorPreviewKey, false);
  choices.startCategory = ReadAsKept(exeDir, kSettingsStartCategoryKey, "");
  return choices;
}

bool WriteStudioChoices(const std::string& exeDir, const SStudioChoices& choices) {
  bool written = WriteSetting(exeDir, kSettingsRecordFormatKey, choices.recordFormat);
  // The call stands left of && so that an earlier failure does not skip this write; the remaining
  // keys are still tried.
  written = WriteSetting(exeDir, kSettingsSnapshotFormatKey, choices.snapshotFormat) && written;
  written = WriteSetting(exeDir, kSettingsCameraSizeKey, CameraSizeText(choices.cameraSize)) && written;
  written = WriteSetting(exeDir, kSettingsMicrophoneKey, choices.microphone) && written;
  written = WriteSetting(exeDir, kSettingsMirrorPreviewKey, choices.mirrorPreview ? "1" : "0") && written;
  written = WriteSetting(exeDir, kSettingsStartCategoryKey, choices.startCategory) && written;
  return written;
}

}  // namespace vidorra
