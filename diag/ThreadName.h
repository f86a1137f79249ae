#pragma once
// Names the calling thread as tools (top, gdb, perf, /proc/PID/task/*/comm) show it. Names
// longer than the system's 15 characters are cut.

namespace vidorra {

void SetThreadName(const char* name);

}  // namespace vidorra
