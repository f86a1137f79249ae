/*
 * Gives frameless windows their shape, their fonts and a way to be dragged. The mover is an event
 * filter with three phases: an accepted left press arms it, enough travel hands the move to the
 * window system, and if that declines the window follows the pointer until the button is up. The
 * filter consumes no event.
 */
#include "skin/SkinWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

namespace vidorra {

// Joins two strips and two ellipses. For 100 × 50 with corner 20, the strips are x 10 to 90 at
// full height and y 10 to 50 at full width; the ellipses at x 0 and 80 fill the rounded corners.
QRegion TopRoundedRegion(int width, int height, int corner) {
  const int radius = corner / 2;
  QRegion region(radius, 0, width - 2 * radius, height);
  region += QRegion(0, radius, width, height - radius);
  region += QRegion(0, 0, corner, corner, QRegion::Ellipse);
  region += QRegion(width - corner, 0, corner, corner, QRegion::Ellipse);
  return region;
}

QFont CellHeightFont(const QString& family, int cellHeight, int weight) {
  QFont font(family);
  font.setWeight(static_cast<QFont::Weight>(weight));
  int pixelSize = cellHeight;
  font.setPixelSize(pixelSize);
  // Line height usually exceeds the pixel size, so the search starts at cellHeight and steps down.
  // It stops at 6 even if the line is still too tall.
  while (pixelSize > 6 && QFontMetrics(font).height() > cellHeight) {
    font.setPixelSize(--pixelSize);
  }
  return font;
}

void DrawSkinBackground(QPainter& painter, const QWidget& window, const QPixmap& background,
                        const QColor& bare) {
  if (background.isNull()) {
    painter.fillRect(window.rect(), bare);
  } else {
    painter.drawPixmap(0, 0, background);
  }
}

CWindowMover::CWindowMover(QWidget* window, std::function<bool(QPoint)> startsMove)
    : QObject(window), m_pWindow(window), m_startsMove(std::move(startsMove)) {
  // The handle is null until the window has a native window; false makes the filter move the
  // window itself.
  m_systemMove = [](QWidget& moved) {
    QWindow* handle = moved.windowHandle();
    return handle != nullptr && handle->startSystemMove();
  };
  window->installEventFilter(this);
}

bool CWindowMover::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_pWindow) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      m_phase = Phase::kIdle;
      if (!m_startsMove(mouse->position().toPoint())) break;
      m_phase = Phase::kArmed;
      m_pressGlobal = mouse->globalPosition().toPoint();
      // Pressed at (500, 300) with the window at (400, 250), the offset is (100, 50); a pointer at
      // (520, 310) then puts the window at (420, 260).
      m_grabOffset = m_pressGlobal - m_pWindow->pos();
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (m_phase == Phase::kIdle) break;
      if (!(mouse->buttons() & Qt::LeftButton)) {  // the release went elsewhere
        m_phase = Phase::kIdle;
        break;
      }
      const QPoint global = mouse->globalPosition().toPoint();
      if (m_phase == Phase::kArmed) {
        if ((global - m_pressGlobal).manhattanLength() < QApplication::startDragDistance()) break;
        if (m_systemMove(*m_pWindow)) {  // the window system moves it from here on
          m_phase = Phase::kIdle;
          break;
        }
        m_phase = Phase::kFollowing;
      }
      m_pWindow->move(global - m_grabOffset);
      break;
    }
    case QEvent::MouseButtonRelease:
      m_phase = Phase::kIdle;
      break;
    default:
      break;
  }
  return false;  // the window's own handlers see every event too
}

}  // namespace vidorra
