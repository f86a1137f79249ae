#pragma once
// CTrayClicks: tells a single left click on the tray icon from a double click. The window
// system reports the first click of a double click as a click of its own, so the menu of a
// click is held back for the double-click interval and dropped when the second click comes:
// a double click restores the window without the menu showing over it first. The right-click
// menu is the icon's context menu and never passes through here. Window thread only.

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

class QAction;
class QMenu;

namespace vidorra {

class CTrayClicks : public QObject {
  Q_OBJECT

 public:
  explicit CTrayClicks(QObject* parent = nullptr);

  // Connected to QSystemTrayIcon::activated.
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

 signals:
  // A single left click, once no second click followed within the double-click interval.
  void MenuRequested();
  // A double click.
  void RestoreRequested();

 private:
  QTimer m_pendingMenu;  // runs between a click and the end of its double-click interval
};

// The tray icon's menu in the order desktops use: "Show Window", the share switch (when given),
// then after a separator "Quit", last.
void FillTrayMenu(QMenu& menu, const std::function<void()>& show, QAction* share, const std::function<void()>& quit,
                  const std::function<void()>& settings = {});

}  // namespace vidorra
