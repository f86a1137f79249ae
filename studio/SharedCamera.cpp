#include "studio/SharedCamera.h"

#include "output/LoopbackOutput.h"
#include "output/VirtualCamera.h"
#include "settings/Settings.h"
#include "studio/StudioEvents.h"

namespace vidorra {

CSharedCamera::CSharedCamera(std::string exeDir, const CLockedImage& picture, IStudioEvents& events)
    : m_strExeDir(std::move(exeDir)),
      m_events(events),
      m_bEnabled(ReadVirtualCamera(m_strExeDir)),
      m_pCamera(std::make_unique<CVirtualCamera>(picture)),
      m_pLoopback(std::make_unique<CLoopbackOutput>(picture)) {}

CSharedCamera::~CSharedCamera() = default;

bool CSharedCamera::Start(bool evenIfOff) {
  if (!m_bEnabled && !evenIfOff) return false;
  const std::string loopback = ChooseLoopbackDevice(QueryVideoNodes());
  if (!loopback.empty() && !m_pLoopback->IsRunning()) m_pLoopback->Start(loopback);
  return m_pCamera->IsRunning() || m_pCamera->Start();  // without PipeWire: one log line
}

void CSharedCamera::SetEnabled(bool on) {
  if (on != m_bEnabled) {
    m_bEnabled = on;
    WriteVirtualCamera(m_strExeDir, on);
  }
  if (on) {
    // Asked for by the user: when it cannot run, the user is told why.
    Report(Start() ? std::string() : kShareUnavailableText);
  } else {
    Shutdown();
    Report({});
  }
}

bool CSharedCamera::IsSharing() const { return m_pCamera->IsRunning(); }

std::string CSharedCamera::GetLoopbackDevice() const {
  return m_pLoopback->IsRunning() ? m_pLoopback->GetDevice() : std::string();
}

uint64_t CSharedCamera::GetFramesSent() const { return m_pCamera->GetFramesSent(); }

void CSharedCamera::Shutdown() {
  m_pCamera->Stop();
  m_pLoopback->Stop();
}

void CSharedCamera::Report(const std::string& problem) { m_events.OnSharingChanged(IsSharing(), problem); }

}  // namespace vidorra
