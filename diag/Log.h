#pragma once
// The process-wide diagnostic log: formatted lines go to a log file named after the program
// (its path up to the first "." of the file name, plus ".log"), opened on the first line of a
// run (emptying what an earlier run left) and flushed after every line. An installed program
// may not write beside itself: then the file of the same name goes into the state folder
// ($XDG_STATE_HOME/vidorra, by default ~/.local/state/vidorra). A file that grows past the
// size cap is kept as "<name>.1" and a new one begun, so a long run keeps its last two files.
// One lock guards both files, so any thread may log and lines never interleave.

#include <cstddef>
#include <string>

namespace vidorra {

// The default file name for a program path: cut at the first "." of the file name (never of a
// folder name) and add suffix (".log", ".dbg"); with no "." in the file name, add suffix to
// the whole path.
std::string LogFileNameFor(const std::string& programPath, const std::string& suffix);

// The program path the default names are built from: the running executable
// (/proc/self/exe) unless set here (tests, tools).
void SetLogProgramPath(const std::string& programPath);

// The folder the default files go to when the program's folder may not be written:
// $XDG_STATE_HOME/vidorra, else $HOME/.local/state/vidorra (empty without either).
std::string LogStateFolder();

// The size at which a file is put aside as "<name>.1" (kLogFileSizeCap unless set here: tests).
inline constexpr size_t kLogFileSizeCap = 4u << 20;
void SetLogSizeCap(size_t bytes);

// Formats like printf (cut at 999 characters) and writes the text unchanged (no line end
// added). Opens the default log in "w" mode first when none is open; a log that cannot be
// opened drops the line and the next call tries again.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Also writes the text to the debug file when that is open.
void LogLineBoth(const char* format, ...) __attribute__((format(printf, 1, 2)));
// To the debug file, opening the default ".dbg" name when none is open.
void DebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// path null: the default name (in the state folder when the program's folder may not be
// written). append: "a" mode, else "w" (create or empty). False on failure.
bool OpenLog(const char* path, bool append);
void CloseLog();
bool OpenDebugLog(const char* path, bool append);
void CloseDebugLog();

// The console is the process's standard output on this platform: OpenConsole has nothing to
// allocate and returns 1; ConsoleLine formats (cut at 499 characters), writes and flushes it,
// returning the number of bytes written or −1. No lock.
int OpenConsole();
int ConsoleLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vidorra
