#include "diag/StartupTimeline.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "diag/Log.h"

namespace vidorra {
namespace {

std::atomic<bool> g_bOn{false};
std::atomic<bool> g_bCameraPictureHandedOver{false};
std::atomic<bool> g_bFirstPictureNoted{false};

double BootClockMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The process's start on the boot clock, in milliseconds (field 22 of /proc/self/stat, in
// clock ticks); negative when it cannot be read.
double ProcessStartMilliseconds() {
  std::ifstream file("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name (field 2) may hold spaces: the fields after it follow the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 22) return std::stod(field) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return -1;
}

}  // namespace

void EnableStartupTimeline(bool on) { g_bOn = on; }

bool IsStartupTimelineOn() { return g_bOn.load(); }

double MillisecondsSinceProcessStart() {
  static const double start = [] {
    try {
      const double fromProc = ProcessStartMilliseconds();
      if (fromProc >= 0) return fromProc;
    } catch (...) {  // an unreadable number: count from the first call
    }
    return BootClockMilliseconds();
  }();
  return BootClockMilliseconds() - start;
}

void NoteStartupStep(const char* step) {
  if (!g_bOn.load() || g_bFirstPictureNoted.load()) return;
  LogLine("start-up: %6.0f ms: %s\n", MillisecondsSinceProcessStart(), step);
}

void NoteCameraPictureHandedOver() {
  if (!g_bOn.load() || g_bCameraPictureHandedOver.load()) return;
  NoteStartupStep("first camera picture handed to the preview");
  g_bCameraPictureHandedOver = true;
}

void NoteFirstPictureShown() {
  if (!g_bOn.load() || !g_bCameraPictureHandedOver.load() || g_bFirstPictureNoted.exchange(true)) return;
  LogLine("start-up: %6.0f ms: first camera picture shown\n", MillisecondsSinceProcessStart());
}

}  // namespace vidorra
