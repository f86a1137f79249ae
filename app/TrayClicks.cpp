#include "app/TrayClicks.h"

#include <QApplication>

namespace vidorra {

CTrayClicks::CTrayClicks(QObject* parent) : QObject(parent) {
  m_pendingMenu.setSingleShot(true);
  connect(&m_pendingMenu, &QTimer::timeout, this, &CTrayClicks::MenuRequested);
}

void CTrayClicks::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::Trigger) {
    m_pendingMenu.start(QApplication::doubleClickInterval());
  } else if (reason == QSystemTrayIcon::DoubleClick) {
    m_pendingMenu.stop();
    emit RestoreRequested();
  }
}

}  // namespace vidorra
