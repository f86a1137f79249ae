/*
 * Runs a callback on its own thread at multiples of kTickMs after Start. Run sleeps on m_wake
 * until the next deadline, so Stop can end a long sleep at once. The callback's answer and the
 * elapsed time together choose the following tick.
 */
#include "studio/StudioClock.h"

#include <algorithm>

#include "diag/ThreadName.h"

namespace vidorra {

CStudioClock::CStudioClock(TickCallback onTick) : m_onTick(std::move(onTick)) {}

CStudioClock::~CStudioClock() { Stop(); }

void CStudioClock::Start() {
  if (m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = false;
  }
  m_start = std::chrono::steady_clock::now();
  m_thread = std::thread([this] { Run(); });
}

uint64_t CStudioClock::CurrentTick() const {
  if (!m_thread.joinable()) return 0;
  return static_cast<uint64_t>((std::chrono::steady_clock::now() - m_start) / std::chrono::milliseconds(kTickMs));
}

void CStudioClock::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Changed under the mutex, so the notify cannot fall between Run's check of the flag and its
    // sleep.
    m_bStop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CStudioClock::Run() {
  SetThreadName("vidorra-clock");
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(kTickMs);
  const Clock::time_point start = m_start;
  uint64_t tick = 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_bStop) {
    const Clock::time_point deadline = start + period * (tick + 1);
    if (m_wake.wait_until(lock, deadline, [this] { return m_bStop; })) break;
    // Unlocked during the callback, so Stop can set the flag meanwhile; the loop sees it
    // afterwards.
    lock.unlock();
    const uint64_t wanted = m_onTick(tick);
    lock.lock();
    // After a late tick, go on with the next deadline still ahead (numbers in between are skipped).
    const auto elapsed = Clock::now() - start;
    // After tick 7 with 9 wanted, 83 ms gives max(8, 9, 8) = 9, due at 100 ms; 127 ms gives 12,
    // due at 130 ms.
    tick = std::max({tick + 1, wanted, static_cast<uint64_t>(elapsed / period)});
  }
}

}  // namespace vidorra
