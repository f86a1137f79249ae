#pragma once
// CPreviewMouseEditor: editing on the preview. It watches the main window's mouse events (the
// preview lets them through to the window) and turns them, in preview coordinates, into the
// manager's gestures: a press inside the preview selects and starts a move, a resize or (in
// paint mode) a stroke; movement anywhere over the window drives the running drag; a release
// inside the preview ends it, while a release outside leaves it running. After each event the
// window's cursor shows what a press would do to the selected effect. The window's own
// handling of each event goes on. GUI thread.

#include <QObject>
#include <QPoint>

#include "effects/Effect.h"

class QWidget;

namespace vidorra {

class CEffectManager;
class CPreviewWidget;

// The cursor shape for a hit code (arrow for none).
Qt::CursorShape CursorForHitCode(HitCode hitCode);

class CPreviewMouseEditor : public QObject {
  Q_OBJECT

 public:
  // window: the widget whose mouse events arrive (it gets mouse tracking); preview: the view
  // of the working image (mapping window positions into the image: bars, scale, mirror). Both
  // and the manager are borrowed.
  CPreviewMouseEditor(QWidget& window, CPreviewWidget& preview, CEffectManager& manager);

  // The last pointer position, in working image coordinates.
  QPoint GetPoint() const { return m_point; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateCursor();

  QWidget& m_window;
  CPreviewWidget& m_preview;
  CEffectManager& m_manager;
  QPoint m_point{-1, -1};
};

}  // namespace vidorra
