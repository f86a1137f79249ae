#pragma once
// CWindowLook: everything the main window shows and answers beyond its commands, installed
// once the window's controls and controllers exist: the accessible names, the keyboard
// (shortcuts, Tab order, the focus on the preview at start), the capture feedback (snapshot
// flash and countdown, the recording's pressed Record button and blinking dot), the paint
// indicator, and the output folder shown in the open-folder button's tooltip and in the
// recordings list, which lists and watches that folder. GUI thread.

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace vidorra {

class CCaptureFeedback;
class CKeyboardControl;
class CPaintIndicator;
class CVidorraDlg;

// The paint indicator's place: the paint panel's free end, right of the size buttons.
inline constexpr int kPaintIndicatorX = 848;
inline constexpr int kPaintIndicatorY = 578;
inline constexpr int kPaintIndicatorWidth = 88;
inline constexpr int kPaintIndicatorHeight = 60;

class CWindowLook : public QObject {
  Q_OBJECT

 public:
  // The window must be initialised (controls, controllers, record controller); it owns this
  // object and destroys it before the controllers.
  explicit CWindowLook(CVidorraDlg& window);
  ~CWindowLook() override;

  // The window's context menu: the full-screen preview and the countdown switch.
  void AddMenuActions(QMenu& menu);

  CCaptureFeedback& GetFeedback() const { return *m_pFeedback; }
  CKeyboardControl& GetKeyboard() const { return *m_pKeyboard; }
  CPaintIndicator* GetPaintIndicator() const { return m_pPaintIndicator; }
  // The controls in Tab order.
  const std::vector<QWidget*>& GetTabChain() const { return m_tabChain; }
  // A control by id, with the recordings list itself for its area.
  QWidget* Control(int id) const;
  // The output folder changed: the buttons' tooltips name it and the gallery lists it. Called
  // on every change of the output-folder field.
  void ShowOutputFolder(const QString& folder);

 private:
  void AddShortcutTooltips();

  CVidorraDlg& m_window;
  std::unique_ptr<CCaptureFeedback> m_pFeedback;
  CKeyboardControl* m_pKeyboard = nullptr;      // a child of this object
  CPaintIndicator* m_pPaintIndicator = nullptr;  // a child widget of the window, deleted here
  std::vector<QWidget*> m_tabChain;
};

}  // namespace vidorra
