#pragma once
// CV4l2Context: what the V4L2 code of one running program works with: the calls through which
// it reaches devices (the system's, or a test's emulated devices) and the nodes the program
// writes its own picture to (its v4l2loopback output). The camera list leaves those nodes out,
// so the program is never offered its own picture as a camera (a loop that would pile every
// effect onto itself). The studio owns one and lends it to the camera list, the camera
// switching and the loopback output.
//
// Threads: any thread; m_mutex guards m_ownOutputNodes.

#include <mutex>
#include <set>
#include <string>

#include "capture/V4l2Calls.h"

namespace vidorra {

class CV4l2Context {
 public:
  // calls: borrowed, must outlive the context.
  explicit CV4l2Context(IV4l2Calls& calls = SystemV4l2Calls()) : m_calls(calls) {}
  CV4l2Context(const CV4l2Context&) = delete;
  CV4l2Context& operator=(const CV4l2Context&) = delete;

  IV4l2Calls& Calls() const { return m_calls; }
  // Marks path as a node this program writes its own picture to, or takes the mark off.
  void MarkOwnOutputNode(const std::string& path, bool own);
  bool IsOwnOutputNode(const std::string& path) const;

 private:
  IV4l2Calls& m_calls;
  mutable std::mutex m_mutex;
  std::set<std::string> m_ownOutputNodes;
};

// The system's calls without output nodes of the program's own, for code that runs no studio
// (tools, benchmarks, tests of one part). It cannot be marked.
const CV4l2Context& SystemV4l2Context();

}  // namespace vidorra
