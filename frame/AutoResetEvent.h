#pragma once
// CAutoResetEvent: a flag that one Wait consumes. Any number of Set calls before a Wait
// collapse into one wake, so a slow consumer never builds up a queue of ticks.
// Any thread may Set; usually one thread waits. m_mutex guards m_bSignalled.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vidorra {

class CAutoResetEvent {
 public:
  void Set();
  // Blocks until the event is set, then clears it.
  void Wait();
  // Like Wait, but gives up after timeout; true when the event was consumed.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  std::mutex m_mutex;
  std::condition_variable m_condition;
  bool m_bSignalled = false;
};

}  // namespace vidorra
