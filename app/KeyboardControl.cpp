/*
 * Creates one shortcut per key sequence and filters each press by the active window: Qt delivers
 * the keys application-wide, and IsOurs decides at that moment whether the action runs.
 */
#include "app/KeyboardControl.h"

#include <QApplication>
#include <QShortcut>
#include <QWidget>

namespace vidorra {

CKeyboardControl::CKeyboardControl(QWidget& window, KeyboardActions actions)
    : QObject(&window), m_window(window), m_actions(std::move(actions)) {
  Add(QKeySequence(Qt::Key_Space), m_actions.snapshot);
  Add(QKeySequence(Qt::Key_R), m_actions.toggleRecording);
  Add(QKeySequence(Qt::CTRL | Qt::Key_R), m_actions.toggleRecording);
  Add(QKeySequence(Qt::Key_F11), m_actions.toggleFullScreen);
  Add(QKeySequence(Qt::CTRL | Qt::Key_Q), m_actions.quit);
}

void CKeyboardControl::Add(const QKeySequence& keys, std::function<void()> action) {
  // An action left empty gets no shortcut, so its key stays free.
  if (!action) return;
  // Application-wide, so the full-screen preview (a window of its own) has them too; IsOurs
  // keeps them out of every other window.
  auto* shortcut = new QShortcut(keys, &m_window);
  shortcut->setContext(Qt::ApplicationShortcut);
  // Otherwise holding R down would switch recording on and off repeatedly.
  shortcut->setAutoRepeat(false);
  connect(shortcut, &QShortcut::activated, this, [this, action = std::move(action)] {
    if (IsOurs()) action();
  });
  m_shortcuts.push_back(shortcut);
}

bool CKeyboardControl::IsOurs() const {
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) return false;
  const QWidget* active = QApplication::activeWindow();
  if (active == &m_window) return true;
  // The null test on active matters: with no active window and no full-screen preview, two null
  // pointers would compare equal.
  return active != nullptr && m_actions.fullScreenWindow && active == m_actions.fullScreenWindow();
}

// Links neighbours pairwise; A, null, B gives A to B, since a null entry leaves previous
// unchanged.
void CKeyboardControl::SetTabOrder(const std::vector<QWidget*>& chain) {
  QWidget* previous = nullptr;
  for (QWidget* widget : chain) {
    if (widget == nullptr) continue;
    if (previous != nullptr) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

}  // namespace vidorra
