#pragma once
// CKeyboardControl: the main window's keyboard: the shortcuts (Space: snapshot, R or Ctrl+R:
// start or stop recording, F11: the preview full screen, Ctrl+Q: quit; Delete stays with the
// effect commands) and the Tab order over the controls. The shortcuts work in the main window
// and in its full-screen preview, never while a dialog is open; a focused button or grid takes
// Space for itself. GUI thread.

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <vector>

class QShortcut;
class QWidget;

namespace vidorra {

struct KeyboardActions {
  std::function<void()> snapshot;
  std::function<void()> toggleRecording;
  std::function<void()> toggleFullScreen;
  std::function<void()> quit;
  // The full-screen preview's window while it shows (null otherwise).
  std::function<QWidget*()> fullScreenWindow;
};

// The shortcut keys, named in the tooltips.
inline constexpr const char* kSnapshotKeys = "Space";
inline constexpr const char* kRecordKeys = "R or Ctrl+R";
inline constexpr const char* kFullScreenKeys = "F11";
inline constexpr const char* kQuitKeys = "Ctrl+Q";

class CKeyboardControl : public QObject {
  Q_OBJECT

 public:
  CKeyboardControl(QWidget& window, KeyboardActions actions);

  // Chains the widgets' Tab order in the given order (null entries are skipped).
  static void SetTabOrder(const std::vector<QWidget*>& chain);

  const std::vector<QShortcut*>& GetShortcuts() const { return m_shortcuts; }

 private:
  void Add(const QKeySequence& keys, std::function<void()> action);
  // The main window or its full-screen preview is the active window, and no dialog is open.
  bool IsOurs() const;

  QWidget& m_window;
  KeyboardActions m_actions;
  std::vector<QShortcut*> m_shortcuts;
};

}  // namespace vidorra
