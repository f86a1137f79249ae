/*
 * Offers one picture through two outputs, a PipeWire camera node and a v4l2loopback writer, and
 * passes changes to IStudioEvents. Start tries both, but its result follows the node alone. News
 * takes two routes: SetEnabled reports its outcome itself, while the node's callback reports state
 * changes as they come. m_bStarting keeps a failure inside Start from being explained by both.
 */
#include "studio/SharedCamera.h"

#include "output/LoopbackOutput.h"
#include "output/VirtualCamera.h"
#include "settings/Settings.h"
#include "studio/StudioEvents.h"

namespace vidorra {

CSharedCamera::CSharedCamera(std::string exeDir, const CLockedImage& picture, IStudioEvents& events,
                             CV4l2Context& v4l2)
    : m_strExeDir(std::move(exeDir)),
      m_events(events),
      m_bEnabled(ReadVirtualCamera(m_strExeDir)),
      m_pCamera(std::make_unique<CVirtualCamera>(picture)),
      m_pLoopback(std::make_unique<CLoopbackOutput>(picture, v4l2)) {
  m_pCamera->SetEvents(this);
}

// Defined here because the unique_ptr needs the complete CLoopbackOutput, which the header only
// declares.
CSharedCamera::~CSharedCamera() = default;

bool CSharedCamera::Start(bool evenIfOff) {
  if (!m_bEnabled && !evenIfOff) return false;
  const std::string loopback = ChooseLoopbackDevice(QueryVideoNodes());
  if (!loopback.empty() && !m_pLoopback->IsRunning()) m_pLoopback->Start(loopback);
  // Asks the output itself, so a failed start gives false and one already running stays true.
  m_bLoopbackOn = m_pLoopback->IsRunning();
  m_bStarting = true;
  const bool running = m_pCamera->IsRunning() || m_pCamera->Start();  // without PipeWire: one log line
  m_bStarting = false;
  return running;
}

void CSharedCamera::SetEnabled(bool on) {
  if (on != m_bEnabled) {
    // Set before Start, which returns at once while this is false, and before Shutdown, so a
    // failure arriving during the stop carries no text.
    m_bEnabled = on;
    WriteVirtualCamera(m_strExeDir, on);
  }
  if (on) {
    // Asked for by the user: when it cannot run, the user is told why.
    Start();
    Report(GetProblemText());
  } else {
    Shutdown();
    Report({});
  }
}

bool CSharedCamera::IsSharing() const { return m_pCamera->IsRunning(); }

std::string CSharedCamera::GetLoopbackDevice() const {
  return m_pLoopback->IsRunning() ? m_pLoopback->GetDevice() : std::string();
}

std::string CSharedCamera::GetProblemText() const {
  return m_bEnabled && !IsSharing() ? ShareProblemText(m_pCamera->GetProblem()) : std::string();
}

uint64_t CSharedCamera::GetFramesSent() const { return m_pCamera->GetFramesSent(); }

void CSharedCamera::Shutdown() {
  m_pCamera->Stop();
  m_pLoopback->Stop();
  m_bLoopbackOn = false;
}

// An empty reason gives the general text; "node lost" gives "Share as camera: node lost."
std::string ShareProblemText(const std::string& why) {
  return why.empty() ? std::string(kShareUnavailableText) : "Share as camera: " + why + ".";
}

void CSharedCamera::OnVirtualCameraState(EVirtualCameraState state, const std::string& problem) {
  const bool sharing = state == EVirtualCameraState::kOffered || state == EVirtualCameraState::kStreaming;
  // The sharing flag goes out in every case; only the text is held back.
  const bool tell = state == EVirtualCameraState::kFailed && m_bEnabled && !m_bStarting;
  m_events.OnSharingChanged(sharing, tell ? ShareProblemText(problem) : std::string());
}

void CSharedCamera::Report(const std::string& problem) { m_events.OnSharingChanged(IsSharing(), problem); }

}  // namespace vidorra
