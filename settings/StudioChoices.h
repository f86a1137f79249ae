#pragma once
// The choices of the settings window, kept in "Vidorra.ini" (section "General") beside the
// keys of Settings.h:
//   RecordFormat    "avi" (default), "mp4" or "webm"
//   SnapshotFormat  "jpeg" (default) or "png"
//   CameraSize      "640x480": the camera size asked for; empty or unreadable: 640 × 480 when
//                   the camera offers it, as without the setting
//   Microphone      the ALSA device of the recording's sound; "default" (the default)
//   MirrorPreview   "1": the preview shows a mirror image (off by default)
//   StartCategory   the effect category shown at start; empty: the first
// Values are read as they are kept; the layers that use a value check it (an unknown format
// gives the default there). No Qt; the window thread calls these.

#include <string>

namespace vidorra {

inline constexpr const char* kSettingsRecordFormatKey = "RecordFormat";
inline constexpr const char* kSettingsSnapshotFormatKey = "SnapshotFormat";
inline constexpr const char* kSettingsCameraSizeKey = "CameraSize";
inline constexpr const char* kSettingsMicrophoneKey = "Microphone";
inline constexpr const char* kSettingsMirrorPreviewKey = "MirrorPreview";
inline constexpr const char* kSettingsStartCategoryKey = "StartCategory";
inline constexpr const char* kDefaultMicrophone = "default";

struct SCameraSizeChoice {
  int width = 0;  // 0 × 0: no choice (640 × 480 when offered)
  int height = 0;
  bool IsSet() const { return width > 0 && height > 0; }
};

struct SStudioChoices {
  std::string recordFormat = "avi";
  std::string snapshotFormat = "jpeg";
  SCameraSizeChoice cameraSize;
  std::string microphone = kDefaultMicrophone;
  bool mirrorPreview = false;
  std::string startCategory;
};

// "640x480" (also "640 x 480", "640X480") as a size of 1 to 7680 either way; no choice otherwise.
SCameraSizeChoice ParseCameraSize(const std::string& text);
std::string CameraSizeText(SCameraSizeChoice size);  // "640x480"; empty for no choice

// Every choice, the defaults for missing keys.
SStudioChoices ReadStudioChoices(const std::string& exeDir);
// Writes every choice; false when the file cannot be written.
bool WriteStudioChoices(const std::string& exeDir, const SStudioChoices& choices);

}  // namespace vidorra
