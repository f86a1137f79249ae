#include "diag/Log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vidorra {
namespace {

constexpr size_t kLineBufferSize = 1000;
constexpr size_t kConsoleBufferSize = 500;

// An open file and the path it was opened at (for the size cap's rotation).
struct SLogFile {
  FILE* file = nullptr;
  std::string path;
};

struct LogState {
  std::mutex lock;  // guards everything below
  SLogFile logFile;
  SLogFile debugFile;
  std::string programPath;  // empty: the running executable
  size_t sizeCap = kLogFileSizeCap;
};

LogState& State() {
  static LogState state;  // never destroyed before late loggers: files are flushed per line
  return state;
}

std::string ExecutablePath() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "vidorra";
  return std::string(buffer, static_cast<size_t>(length));
}

// Callers hold the lock.
std::string DefaultName(LogState& state, const char* suffix) {
  return LogFileNameFor(state.programPath.empty() ? ExecutablePath() : state.programPath, suffix);
}

// Makes folder and the folders above it (0700: a log may name the user's files).
bool MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool OpenFile(SLogFile& log, const std::string& path, bool append) {
  if (log.file) {
    std::fclose(log.file);
    log.file = nullptr;
  }
  log.file = std::fopen(path.c_str(), append ? "a" : "w");
  log.path = path;
  return log.file != nullptr;
}

// Opens the default name; when the program's folder exists but may not be written (an
// installed program), the same file name in the state folder instead.
bool OpenDefault(LogState& state, SLogFile& log, const char* suffix, bool append) {
  const std::string path = DefaultName(state, suffix);
  if (OpenFile(log, path, append)) return true;
  if (errno != EACCES && errno != EROFS && errno != EPERM) return false;
  const std::string folder = LogStateFolder();
  if (folder.empty() || !MakeFolders(folder)) return false;
  return OpenFile(log, folder + "/" + path.substr(path.find_last_of('/') + 1), append);
}

// Writes text; a file grown past the cap becomes "<path>.1" (replacing an older one) and
// writing goes on in a new file, so at most two files of about the cap each are kept.
void WriteAndFlush(LogState& state, SLogFile& log, const char* text) {
  std::fputs(text, log.file);
  std::fflush(log.file);
  const long size = std::ftell(log.file);
  if (size < 0 || size_t(size) < state.sizeCap || log.path.empty()) return;
  std::fclose(log.file);
  std::rename(log.path.c_str(), (log.path + ".1").c_str());
  log.file = std::fopen(log.path.c_str(), "w");
}

void Format(char (&buffer)[kLineBufferSize], const char* format, va_list args) {
  std::vsnprintf(buffer, sizeof buffer, format, args);  // cuts and terminates
}

// Writes text to log, first opening the default name with suffix when none is open.
// Callers hold the lock. A file that cannot be opened drops the text.
void AppendLocked(LogState& state, SLogFile& log, const char* suffix, const char* text) {
  if (!log.file) OpenDefault(state, log, suffix, false);
  if (log.file) WriteAndFlush(state, log, text);
}

}  // namespace

std::string LogFileNameFor(const std::string& programPath, const std::string& suffix) {
  const size_t slash = programPath.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = programPath.find('.', nameStart);
  if (dot == std::string::npos) return programPath + suffix;
  return programPath.substr(0, dot) + suffix;
}

void SetLogProgramPath(const std::string& programPath) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.programPath = programPath;
}

std::string LogStateFolder() {
  const char* stateHome = std::getenv("XDG_STATE_HOME");
  if (stateHome != nullptr && stateHome[0] == '/') return std::string(stateHome) + "/vidorra";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/vidorra";
  return std::string();
}

void SetLogSizeCap(size_t bytes) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.sizeCap = bytes;
}

namespace {

// Which files a line goes to.
enum class LogTarget { kLog, kLogAndOpenDebug, kDebug };

void WriteLine(LogTarget target, const char* format, va_list args) {
  char text[kLineBufferSize];
  Format(text, format, args);
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (target == LogTarget::kDebug) {
    AppendLocked(state, state.debugFile, ".dbg", text);
    return;
  }
  AppendLocked(state, state.logFile, ".log", text);
  if (target == LogTarget::kLogAndOpenDebug && state.debugFile.file) WriteAndFlush(state, state.debugFile, text);
}

// Opens path (a null path: the default name) into file under the lock.
bool OpenTarget(SLogFile LogState::*file, const char* suffix, const char* path, bool append) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (path == nullptr) return OpenDefault(state, state.*file, suffix, append);
  return OpenFile(state.*file, path, append);
}

void CloseTarget(SLogFile LogState::*file) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if ((state.*file).file) std::fclose((state.*file).file);
  (state.*file).file = nullptr;
}

}  // namespace

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(LogTarget::kLog, format, args);
  va_end(args);
}

void LogLineBoth(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(LogTarget::kLogAndOpenDebug, format, args);
  va_end(args);
}

void DebugLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(LogTarget::kDebug, format, args);
  va_end(args);
}

bool OpenLog(const char* path, bool append) { return OpenTarget(&LogState::logFile, ".log", path, append); }
void CloseLog() { CloseTarget(&LogState::logFile); }
bool OpenDebugLog(const char* path, bool append) { return OpenTarget(&LogState::debugFile, ".dbg", path, append); }
void CloseDebugLog() { CloseTarget(&LogState::debugFile); }

int OpenConsole() { return 1; }

int ConsoleLine(const char* format, ...) {
  char text[kConsoleBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const int written = std::fputs(text, stdout) >= 0 ? static_cast<int>(std::char_traits<char>::length(text)) : -1;
  std::fflush(stdout);
  return written;
}

}  // namespace vidorra
