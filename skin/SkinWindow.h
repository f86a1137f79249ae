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

// Moves a frameless window by a drag that starts with a left press on the window's own surface
// (not on a child that takes the press) at a point that startsMove accepts. The move begins
// only once the pointer has travelled the platform's drag distance with the button held: a
// tap (press and release in place, as touchpads send them) never starts one, so the window
// system is never asked to move a window whose button is already up, which would leave the
// window glued to the pointer. The move is the window system's when it offers one, else the
// window follows the pointer. It watches the window's mouse events and leaves them to the
// window's own handlers as well.
class CWindowMover : public QObject {
  Q_OBJECT

 public:
  // Asks the window system to move the window; false when it cannot.
  using SystemMove = std::function<bool(QWidget& window)>;

  CWindowMover(QWidget* window, std::function<bool(QPoint)> startsMove);

  // Tests replace the window system's move.
  void SetSystemMove(SystemMove move) { m_systemMove = std::move(move); }
  // A press was accepted and its button is still down (the drag may not have begun).
  bool IsArmed() const { return m_phase != Phase::kIdle; }
  // The window follows the pointer (a drag without the window system's move).
  bool IsFollowing() const { return m_phase == Phase::kFollowing; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Phase { kIdle, kArmed, kFollowing };

  QWidget* m_pWindow;
  std::function<bool(QPoint)> m_startsMove;
  SystemMove m_systemMove;
  Phase m_phase = Phase::kIdle;
  QPoint m_pressGlobal;  // where the accepted press happened, in screen pixels
  QPoint m_grabOffset;   // pointer position minus window position at the press
};

}  // namespace vidorra
