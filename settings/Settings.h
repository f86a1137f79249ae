#pragma once
// The program's settings, kept in "Vidorra.ini" (section "General"): the output folder (key
// "FilePath") and whether the picture is offered to other programs as a camera (key
// "VirtualCamera", "1" or "0"). The file lives beside the executable; where that folder cannot be written (an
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

// $HOME/VelorinOutput (the user database's home when HOME is unset).
std::string DefaultOutputFolder();
// The settings file for a program in exeDir (see above).
std::string SettingsFilePath(const std::string& exeDir);
// The same choice with the writability of exeDir given.
std::string SettingsFilePathFor(const std::string& exeDir, bool exeDirWritable);

// Reads the output folder (the default when the file or key is missing) and creates it. Only
// the last path component is created: a folder under a missing parent stays missing, and
// nothing is reported either way.
std::string ReadOutputFolder(const std::string& exeDir);
// Writes the output folder; false when the file cannot be written.
bool WriteOutputFolder(const std::string& exeDir, const std::string& folder);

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

}  // namespace vidorra
