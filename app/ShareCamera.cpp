#include "app/ShareCamera.h"

#include <QAction>

#include "output/VirtualCamera.h"
#include "settings/Settings.h"

namespace vidorra {

CShareCamera::CShareCamera(std::string exeDir, const CLockedImage& picture, QObject* parent)
    : QObject(parent),
      m_strExeDir(std::move(exeDir)),
      m_bEnabled(ReadVirtualCamera(m_strExeDir)),
      m_pCamera(std::make_unique<CVirtualCamera>(picture)) {}

CShareCamera::~CShareCamera() = default;

void CShareCamera::Start() {
  if (m_bEnabled) m_pCamera->Start();  // without PipeWire: one log line, nothing else
}

void CShareCamera::SetEnabled(bool on) {
  if (on != m_bEnabled) {
    m_bEnabled = on;
    WriteVirtualCamera(m_strExeDir, on);
    emit EnabledChanged(on);
  }
  if (!on) {
    m_pCamera->Stop();
  } else if (!m_pCamera->Start()) {
    emit Problem(QStringLiteral("PipeWire is not available."));
  }
}

bool CShareCamera::IsSharing() const { return m_pCamera->IsRunning(); }

uint64_t CShareCamera::GetFramesSent() const { return m_pCamera->GetFramesSent(); }

void CShareCamera::Shutdown() { m_pCamera->Stop(); }

QAction* CShareCamera::CreateAction(QObject* parent) {
  auto* action = new QAction(QString::fromLatin1(kShareCameraMenuText), parent);
  action->setCheckable(true);
  action->setChecked(m_bEnabled);
  connect(action, &QAction::triggered, this, [this](bool checked) { SetEnabled(checked); });
  connect(this, &CShareCamera::EnabledChanged, action, &QAction::setChecked);
  return action;
}

}  // namespace vidorra
