/*
 * Passes a wake from Set to a waiter through a flag under a mutex; the flag stays set until
 * consumed, so a Set that comes before the Wait is not lost.
 */
#include "frame/AutoResetEvent.h"

namespace vidorra {

void CAutoResetEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSignalled = true;
  }
  m_condition.notify_one();
}

void CAutoResetEvent::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_condition.wait(lock, [this] { return m_bSignalled; });
  m_bSignalled = false;
}

bool CAutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_condition.wait_for(lock, timeout, [this] { return m_bSignalled; })) return false;
  m_bSignalled = false;
  return true;
}

}  // namespace vidorra
