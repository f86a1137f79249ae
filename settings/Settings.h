#pragma once
// The program's settings, kept in "Vidorra.ini" (section "General"): the output folder (key
// "FilePath"), whether the picture is offered to other programs as a camera (key
// "VirtualCamera", "1" or "0"), the face finder (key "FaceFinder", "neural" or "classic") and
// whether the log takes detailed lines (key "VerboseLog"). The file lives beside the executable;
// where that folder cannot be written (an
// installed program) it lives in $XDG_CONFIG_HOME/Vidorra/ (default ~/.config/Vidorra/)
// instead, so a chosen folder is never silently lost. No Qt; the window thread calls these.

#include <string>

namespace vidorra {

inline constexpr const char* kSettingsFileName = "Vidorra.ini";
inline constexpr const char* kSettingsSection = "General";
inline constexpr const char* kSettingsOutputFolderKey = "FilePath";
inline constexpr const char* kDefaultOutputFolderName = "VelorinOutput";
inline constexpr const char* kSettingsVirtualCameraKey = "VirtualCamera";
inline constexpr const char* kSettingsLiveThumbnailsKey = "LiveThumbnails";
inline constexpr const char* kSettingsVerboseLogKey = "VerboseLog";
inline constexpr const char* kSettingsFaceFinderKey = "FaceFinder";
inline constexpr const char* kSettingsSnapshotCountdownKey = "SnapshotCountdown";

// $HOME/VelorinOutput (the user database's home when HOME is unset).
std::string DefaultOutputFolder();
// The settings file for a program in exeDir (see above).
std::string SettingsFilePath(const std::string& exeDir);
// The same choice with the writability of exeDir given.
std::string SettingsFilePathFor(const std::string& exeDir, bool exeDirWritable);

// Reads the output folder (the default when the file or key is missing) and creates it. Only
// the last path component is created: a folder under a missing parent stays missing, and
// nothing is reported either way. Only an absolute local folder is taken: an empty value, a
// relative path or anything else not starting with "/" (an address such as "tcp://host:9",
// which would send the recordings off the machine) gives the default folder; for a refused
// non-empty value *problem (when given) says so in a sentence for the user, else it is cleared.
std::string ReadOutputFolder(const std::string& exeDir, std::string* problem = nullptr);
// True when folder is an absolute local path (starts with "/").
bool IsLocalOutputFolder(const std::string& folder);
// Writes the output folder; false when the file cannot be written.
bool WriteOutputFolder(const std::string& exeDir, const std::string& folder);

// One key of the settings file, for the settings of other files (StudioChoices.h): written
// (false when the file cannot be written), read in lower case (fallback when missing), or read
// as a yes/no switch ("0", "false", "no", "off" / "1", "true", "yes", "on", any case; fallback
// for anything else).
bool WriteSetting(const std::string& exeDir, const char* key, const std::string& value);
std::string ReadLowerCase(const std::string& exeDir, const char* key, const char* fallback);
bool ReadSwitch(const std::string& exeDir, const char* key, bool fallback);

// Whether to offer the picture as a camera: on unless the key says "0" (or "false", "no",
// "off", in any case).
bool ReadVirtualCamera(const std::string& exeDir);
// Writes "1" or "0"; false when the file cannot be written.
bool WriteVirtualCamera(const std::string& exeDir, bool on);

// Whether the effect thumbnails show the effects live on the camera picture (key
// "LiveThumbnails"): on unless the key says "0" (or "false", "no", "off").
bool ReadLiveThumbnails(const std::string& exeDir);
// Writes "1" or "0"; false when the file cannot be written.
bool WriteLiveThumbnails(const std::string& exeDir, bool on);
// Whether the log takes the detailed lines (the encoder's line per wake): off unless the key
// says "1" (or "true", "yes", "on", in any case).
bool ReadVerboseLog(const std::string& exeDir);
// The face finder for face effects, key "FaceFinder": "classic" when the key says so (in any
// case), otherwise "neural" (the default).
std::string ReadFaceFinder(const std::string& exeDir);
// Writes "classic" for "classic" (in any case) and "neural" for anything else; false when the
// file cannot be written.
bool WriteFaceFinder(const std::string& exeDir, const std::string& finder);
// Whether a snapshot waits for a 3-second countdown (key "SnapshotCountdown"): off unless the
// key says "1" (or "true", "yes", "on", in any case).
bool ReadSnapshotCountdown(const std::string& exeDir);
// Writes "1" or "0"; false when the file cannot be written.
bool WriteSnapshotCountdown(const std::string& exeDir, bool on);

}  // namespace vidorra
