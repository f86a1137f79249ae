/*
 * Remembers the program's own output nodes by exact path string, so another spelling of the same
 * node does not match.
 */
#include "capture/V4l2Context.h"

namespace vidorra {

void CV4l2Context::MarkOwnOutputNode(const std::string& path, bool own) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (own) {
    // Marks are not counted: one erase undoes repeated inserts.
    m_ownOutputNodes.insert(path);
  } else {
    m_ownOutputNodes.erase(path);
  }
}

bool CV4l2Context::IsOwnOutputNode(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ownOutputNodes.count(path) != 0;
}

const CV4l2Context& SystemV4l2Context() {
  static const CV4l2Context context;
  return context;
}

}  // namespace vidorra
