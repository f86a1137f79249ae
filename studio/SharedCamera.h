#pragma once
// CSharedCamera: the studio's picture offered to other programs: the PipeWire camera node and,
// when a v4l2loopback device exists, the same picture written to it. It keeps the
// "VirtualCamera" setting (the user's wish) apart from what really runs, and says so whenever
// either changes, so a menu's tick and the status follow what is shared.
//
// Threads: every call belongs to the owner's thread (the window's, or the headless runner's).
// The node and the loopback output make their frames on their own threads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "output/VirtualCamera.h"

namespace vidorra {

class CLockedImage;
class CLoopbackOutput;
class CV4l2Context;
class IStudioEvents;

inline constexpr const char* kShareUnavailableText = "PipeWire is not available.";
// The status when sharing fails: "Share as camera: <why>."
std::string ShareProblemText(const std::string& why);

class CSharedCamera final : private IVirtualCameraEvents {
 public:
  // picture, events and v4l2 (where the loopback output marks its node) are borrowed and must
  // outlive the object; exeDir locates the settings.
  CSharedCamera(std::string exeDir, const CLockedImage& picture, IStudioEvents& events, CV4l2Context& v4l2);
  ~CSharedCamera() override;
  CSharedCamera(const CSharedCamera&) = delete;
  CSharedCamera& operator=(const CSharedCamera&) = delete;

  // Starts sharing when the setting is on (or evenIfOff); true when the node runs. Without
  // PipeWire the program runs on as before: one log line, no news.
  bool Start(bool evenIfOff = false);
  // Turns sharing on or off and keeps the choice in the settings file.
  void SetEnabled(bool on);
  // The setting (the user's wish) and what runs.
  bool IsEnabled() const { return m_bEnabled; }
  bool IsSharing() const;
  // Whether another program may be taking the picture now: a consumer streams from the node,
  // or a v4l2loopback device is written (its readers are not known). Any thread.
  bool IsInUse() const { return m_pCamera->IsStreaming() || m_bLoopbackOn.load(); }
  // The v4l2loopback device written to ("" when none).
  std::string GetLoopbackDevice() const;
  uint64_t GetFramesSent() const;
  // The status text for a sharing that was asked for and does not run; empty while it runs.
  std::string GetProblemText() const;
  // Removes the node and stops the loopback output; the setting stays as it is.
  void Shutdown();

 private:
  // The node's own news (PipeWire's thread, or the owner's inside Start and Stop): a node that
  // fails or whose PipeWire goes away is no longer shared, and the user is told why.
  void OnVirtualCameraState(EVirtualCameraState state, const std::string& problem) override;
  void Report(const std::string& problem);

  std::string m_strExeDir;
  IStudioEvents& m_events;
  std::atomic<bool> m_bEnabled{true};   // read on PipeWire's thread too
  std::atomic<bool> m_bStarting{false};  // inside Start: its caller reports the outcome
  std::atomic<bool> m_bLoopbackOn{false};  // the loopback output runs (read by IsInUse)
  std::unique_ptr<CVirtualCamera> m_pCamera;
  std::unique_ptr<CLoopbackOutput> m_pLoopback;
};

}  // namespace vidorra
