#pragma once
// Names and files of recordings and snapshots: the time stem of a file name, the file names,
// the path in the output folder, the recording clock's text, and the creation of the output
// folder and of a new file that never replaces another. The name functions are pure; the file
// functions touch only the paths given. Any thread.

#include <ctime>
#include <string>

#include "recording/MediaEncoder.h"

namespace vidorra {

// The file a snapshot is written as.
enum class SnapshotFormat { Jpeg, Png };
// ".jpg", ".png".
const char* SnapshotFormatExtension(SnapshotFormat format);
// The settings' word: "jpeg", "png"; and back (Jpeg for anything but "png", any case).
const char* SnapshotFormatName(SnapshotFormat format);
SnapshotFormat SnapshotFormatFromName(const std::string& name);

// The local time of when as "%Y-%m-%d %H-%M-%S", for example 2011-05-04 17-03-09.
std::string TimeStem(std::time_t when);
// stem + ".avi" (or the extension of format) and stem + ".jpg" (".png").
std::string RecordingFileName(const std::string& stem, RecordFormat format = RecordFormat::Avi);
std::string SnapshotFileName(const std::string& stem, SnapshotFormat format = SnapshotFormat::Jpeg);
// folder + "/" + name (one "/" only when folder already ends with one).
std::string PathInFolder(const std::string& folder, const std::string& name);
// Whole seconds as "%02d:%02d:%02d" hours, minutes, seconds; the hours do not wrap at 24.
std::string ClockText(long long seconds);

// Makes folder and any missing parent (an existing folder is fine). False, with *error set to
// the system's reason, when it cannot be made or is not a folder.
bool MakeOutputFolder(const std::string& folder, std::string* error = nullptr);

// A file made by CreateUniqueFile: open for writing (the caller closes fd), or fd −1 and the
// system's reason.
struct UniqueFile {
  int fd = -1;
  std::string name;   // "2011-05-04 17-03-09 (2).avi"
  std::string path;   // PathInFolder(folder, name)
  std::string error;  // empty when fd is open
};
// Creates a new empty file in folder named stem + extension, or, when that name is taken,
// stem + " (2)" + extension, " (3)" and so on: each name is claimed with O_CREAT | O_EXCL, so a
// file that exists is never replaced and two callers at the same moment never get one name.
UniqueFile CreateUniqueFile(const std::string& folder, const std::string& stem, const std::string& extension);

}  // namespace vidorra
