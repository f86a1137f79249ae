#pragma once
// Names and texts of recordings and snapshots: the time stem of a file name, the file names,
// the path in the output folder and the recording clock's text. Pure functions: any thread.

#include <ctime>
#include <string>

namespace vidorra {

// The local time of when as "%Y-%m-%d %H-%M-%S", for example 2011-05-04 17-03-09.
std::string TimeStem(std::time_t when);
// stem + ".avi" and stem + ".jpg".
std::string RecordingFileName(const std::string& stem);
std::string SnapshotFileName(const std::string& stem);
// folder + "/" + name (one "/" only when folder already ends with one).
std::string PathInFolder(const std::string& folder, const std::string& name);
// Whole seconds as "%02d:%02d:%02d" hours, minutes, seconds; the hours do not wrap at 24.
std::string ClockText(long long seconds);

}  // namespace vidorra
