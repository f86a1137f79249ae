#pragma once
// CStudioClock: the studio's heartbeat, one thread ("vidorra-clock") on the steady clock. It
// ticks every kTickMs at absolute deadlines (start + n × kTickMs), so ticks never drift however
// long one takes; a tick that comes late is run once and the clock catches up to the next
// deadline instead of running a burst. The window system's timers used to give these ticks on
// the GUI thread, where a busy window, a dialog or a camera switch slowed the picture, the
// recording and the shared camera; this clock is free of the GUI.
//
// The callback answers the next tick it wants: ticks before it are not run at all, so the
// thread sleeps through them (while nothing needs the fine ticks, the studio wakes it only once
// per frame).
//
// Threads: Start and Stop belong to the owner's thread; the tick callback runs on the clock's
// thread with the tick number (counted from 0 at Start, skipped numbers included).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace vidorra {

class CStudioClock {
 public:
  static constexpr int kTickMs = 10;
  // Returns the number of the next tick wanted; one not above tick + 1 means the next.
  using TickCallback = std::function<uint64_t(uint64_t tick)>;

  explicit CStudioClock(TickCallback onTick);
  ~CStudioClock();  // Stop
  CStudioClock(const CStudioClock&) = delete;
  CStudioClock& operator=(const CStudioClock&) = delete;

  void Start();
  // Ends the thread after its current tick and joins it.
  void Stop();
  // The number of the tick whose period runs now (also while the clock sleeps through ticks);
  // 0 while the clock does not run. The owner's thread.
  uint64_t CurrentTick() const;

 private:
  void Run();

  const TickCallback m_onTick;
  std::mutex m_mutex;  // guards m_bStop for the wait on m_wake
  std::condition_variable m_wake;
  bool m_bStop = false;
  std::chrono::steady_clock::time_point m_start;  // set by Start before the thread begins
  std::thread m_thread;
};

}  // namespace vidorra
