#pragma once
// CStudioClock: the studio's heartbeat, one thread ("vidorra-clock") on the steady clock. It
// ticks every kTickMs at absolute deadlines (start + n × kTickMs), so ticks never drift however
// long one takes; a tick that comes late is run once and the clock catches up to the next
// deadline instead of running a burst. The window system's timers used to give these ticks on
// the GUI thread, where a busy window, a dialog or a camera switch slowed the picture, the
// recording and the shared camera; this clock is free of the GUI.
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
  using TickCallback = std::function<void(uint64_t tick)>;

  explicit CStudioClock(TickCallback onTick);
  ~CStudioClock();  // Stop
  CStudioClock(const CStudioClock&) = delete;
  CStudioClock& operator=(const CStudioClock&) = delete;

  void Start();
  // Ends the thread after its current tick and joins it.
  void Stop();

 private:
  void Run();

  const TickCallback m_onTick;
  std::mutex m_mutex;  // guards m_bStop for the wait on m_wake
  std::condition_variable m_wake;
  bool m_bStop = false;
  std::thread m_thread;
};

}  // namespace vidorra
