/*
 * Turns times, formats and folders into names and paths, and claims new files on disk. The name
 * functions only build strings, while MakeOutputFolder and CreateUniqueFile make system calls and
 * report a failure as the text of errno. CreateUniqueFile makes no folders, so the folder has to
 * exist before it is called.
 */
#include "recording/RecordNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vidorra {

namespace {

// Names tried for one stem before giving up (" (2)" to " (9999)").
constexpr int kMaxNameTries = 9999;

}  // namespace

std::string TimeStem(std::time_t when) {
  std::tm local{};
  char buffer[30] = "";
  // A time that cannot be converted leaves the buffer, and so the stem, empty.
  if (::localtime_r(&when, &local) != nullptr) std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H-%M-%S", &local);
  return buffer;
}

std::string RecordingFileName(const std::string& stem, RecordFormat format) {
  return stem + RecordFormatExtension(format);
}

const char* SnapshotFormatExtension(SnapshotFormat format) { return format == SnapshotFormat::Png ? ".png" : ".jpg"; }

const char* SnapshotFormatName(SnapshotFormat format) { return format == SnapshotFormat::Png ? "png" : "jpeg"; }

SnapshotFormat SnapshotFormatFromName(const std::string& name) {
  std::string word = name;
  // tolower is undefined for negative values other than EOF, hence the step through unsigned char.
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word == "png" || word == ".png" ? SnapshotFormat::Png : SnapshotFormat::Jpeg;
}

std::string SnapshotFileName(const std::string& stem, SnapshotFormat format) {
  return stem + SnapshotFormatExtension(format);
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string ClockText(long long seconds) {
  if (seconds < 0) seconds = 0;
  const long long hours = seconds / 3600;
  // 3725 seconds give 1 hour, 2 minutes and 5 seconds, "01:02:05"; 90000 give "25:00:00".
  const long long minutes = (seconds - 3600 * hours) / 60;
  const long long rest = seconds - 3600 * hours - 60 * minutes;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", hours, minutes, rest);
  return buffer;
}

bool MakeOutputFolder(const std::string& folder, std::string* error) {
  const auto fail = [&](int code) {
    if (error != nullptr) *error = std::strerror(code);
    return false;
  };
  if (folder.empty()) return fail(ENOENT);
  // Each component from the root: mkdir, and an existing one must be a folder.
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    // For "/a/b" the parts are "/a" and then, with end at npos, the whole "/a/b".
    const std::string part = folder.substr(0, end);
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return fail(errno);
    if (end == std::string::npos) break;
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return fail(errno);
  // mkdir reports EEXIST for a plain file too, so only this test tells a file from a folder.
  if (!S_ISDIR(info.st_mode)) return fail(ENOTDIR);
  return true;
}

UniqueFile CreateUniqueFile(const std::string& folder, const std::string& stem, const std::string& extension) {
  UniqueFile file;
  for (int number = 1; number <= kMaxNameTries; ++number) {
    file.name = number == 1 ? stem + extension : stem + " (" + std::to_string(number) + ")" + extension;
    file.path = PathInFolder(folder, file.name);
    file.fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd >= 0) return file;
    // Only a taken name is worth another number; a missing folder or a refused permission would
    // fail the same way each time.
    if (errno != EEXIST) {
      file.error = std::strerror(errno);
      return file;
    }
  }
  // Here fd is still -1, and name and path hold the last name tried.
  file.error = std::strerror(EEXIST);
  return file;
}

}  // namespace vidorra
