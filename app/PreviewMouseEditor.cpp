/*
 * Filters the window's mouse events into move, press and release calls on the effect manager. Each
 * handled event is first mapped from window to preview to image coordinates and kept in m_point,
 * which UpdateCursor then uses for the hit test. The filter returns false on every path, so it
 * never consumes an event.
 */
#include "app/PreviewMouseEditor.h"

#include <QMouseEvent>
#include <QWidget>

#include "effects/manager/EffectManager.h"
#include "pipeline/ui/PreviewWidget.h"

namespace vidorra {

Qt::CursorShape CursorForHitCode(HitCode hitCode) {
  switch (hitCode) {
    case kHitInside:
      return Qt::SizeAllCursor;
    case kHitTop:
    case kHitBottom:
      return Qt::SizeVerCursor;
    case kHitLeft:
    case kHitRight:
      return Qt::SizeHorCursor;
    case kHitTopLeft:
    case kHitBottomRight:
      return Qt::SizeFDiagCursor;
    case kHitTopRight:
    case kHitBottomLeft:
      return Qt::SizeBDiagCursor;
    default:
      return Qt::ArrowCursor;
  }
}

CPreviewMouseEditor::CPreviewMouseEditor(QWidget& window, CPreviewWidget& preview, CEffectManager& manager)
    : m_window(window), m_preview(preview), m_manager(manager) {
  // Without tracking, Qt sends moves only while a button is held, and the cursor would not follow
  // a hovering pointer.
  m_window.setMouseTracking(true);
  m_window.installEventFilter(this);
}

bool CPreviewMouseEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &m_window) return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) {
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  // mapFrom needs the window to be an ancestor of the preview.
  const QPoint inPreview = m_preview.mapFrom(&m_window, mouse->position().toPoint());
  m_point = m_preview.ToImagePoint(inPreview);
  const bool inside = m_preview.GetPictureRect().contains(inPreview);
  if (type == QEvent::MouseMove) {
    // No check for inside here: a drag goes on when the pointer leaves the picture.
    m_manager.MoveTo(m_point.x(), m_point.y());
  } else if (mouse->button() != Qt::LeftButton || !inside) {
    return false;
  } else if (type == QEvent::MouseButtonPress) {
    m_manager.PressAt(m_point.x(), m_point.y());
  } else {
    m_manager.Release();
  }
  // Comes after the manager's call, so the hit test sees the effect as the gesture left it.
  UpdateCursor();
  return false;
}

void CPreviewMouseEditor::UpdateCursor() {
  const HitCode hit = m_manager.GetCursorHitCode(m_point.x(), m_point.y());
  // Unsetting, rather than setting an arrow, gives the window back its default or inherited
  // cursor.
  if (hit == kHitNone) {
    m_window.unsetCursor();
  } else {
    m_window.setCursor(CursorForHitCode(hit));
  }
}

}  // namespace vidorra
