/*
 * Callbacks that carry a result or a problem go through Note, which updates the counters and the
 * latest text under one mutex and wakes WaitForCamera; the others do nothing.
 */
#pragma once
// The studio's news for tests: counts cameras opened and problems, and waits for the first
// answer to a camera request. Any thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "studio/StudioEvents.h"

namespace vidorra::test {

class CountingEvents final : public IStudioEvents {
 public:
  bool WaitForCamera(std::string& problem) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate also sees answers that came before the call. Counters are never reset, and a
    // sound or recording problem ends the wait too. After 20 s without news the method returns
    // false.
    m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_nOpened + m_nFailed > 0; });
    problem = m_strProblem;
    return m_nOpened > 0;
  }
  void OnCameraOpened(int, cv::Size) override { Note(true, {}); }
  void OnCameraOpenFailed(int, std::string message) override { Note(false, message); }
  void OnCameraLost(std::string reason) override { Note(false, reason); }
  void OnEffectFinished(std::string) override {}
  void OnEffectSelectionChanged() override {}
  void OnRecordingFailed(std::string reason) override { Note(false, reason); }
  void OnPicturesRepeated() override {}
  void OnSoundProblem(std::string problem) override { Note(false, problem); }
  void OnSharingChanged(bool, std::string) override {}

 private:
  void Note(bool opened, const std::string& problem) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      (opened ? m_nOpened : m_nFailed) += 1;
      // An empty message still counts but keeps the earlier text.
      if (!problem.empty()) m_strProblem = problem;
    }
    // Notifying after the unlock spares the woken thread from blocking on the mutex.
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_nOpened = 0;
  int m_nFailed = 0;
  std::string m_strProblem;
};

}  // namespace vidorra::test
