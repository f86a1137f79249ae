#pragma once
// Helpers shared by the skinned windows (the main window and the webcam selection dialog):
// the window shape, fonts asked for by their cell height, and moving a frameless window by
// dragging its surface. GUI thread.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QRegion>
#include <QString>

#include <functional>

class QPainter;
class QPixmap;
class QWidget;

namespace vidorra {

// A region of width × height with the two top corners rounded by a corner × corner ellipse
// and square bottom corners.
QRegion TopRoundedRegion(int width, int height, int corner);

// The font family at a pixel size whose line height (ascent + descent) is at most cellHeight,
// as a character-cell height is understood; weight on the 100…900 scale.
QFont CellHeightFont(const QString& family, int cellHeight, int weight);

// Paints the background bitmap 1:1 from the top-left corner, or bare where it is missing.
void DrawSkinBackground(QPainter& painter, const QWidget& window, const QPixmap& background,
                        const QColor& bare);

// Moves a frameless window while the left button is held after a left press on the window's
// own surface (not on a child that takes the press) at a point that startsMove accepts: by
// the window system when it offers that, else by following the pointer. It watches the
// window's mouse events and leaves them to the window's own handlers as well.
class CWindowMover : public QObject {
  Q_OBJECT

 public:
  CWindowMover(QWidget* window, std::function<bool(QPoint)> startsMove);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* m_pWindow;
  std::function<bool(QPoint)> m_startsMove;
  bool m_bFollowing = false;
  QPoint m_grabOffset;  // pointer position minus window position at the press
};

}  // namespace vidorra
