#include "recording/RecordNames.h"

#include <cstdio>

namespace vidorra {

std::string TimeStem(std::time_t when) {
  std::tm local{};
  char buffer[30] = "";
  if (::localtime_r(&when, &local) != nullptr) std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H-%M-%S", &local);
  return buffer;
}

std::string RecordingFileName(const std::string& stem) { return stem + ".avi"; }

std::string SnapshotFileName(const std::string& stem) { return stem + ".jpg"; }

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string ClockText(long long seconds) {
  if (seconds < 0) seconds = 0;
  const long long hours = seconds / 3600;
  const long long minutes = (seconds - 3600 * hours) / 60;
  const long long rest = seconds - 3600 * hours - 60 * minutes;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", hours, minutes, rest);
  return buffer;
}

}  // namespace vidorra
