// CWindowMover: a drag from the accepted band moves the window; a quick tap (press and release
// in place, as touchpads send them) never starts a move, so the window cannot stay glued to the
// pointer after its button is up.

#include <QMouseEvent>
#include <QWidget>

#include <memory>

#include "skin/SkinWindow.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {
namespace {

class WindowMoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    m_window = std::make_unique<QWidget>();
    m_window->setGeometry(100, 100, 300, 200);
    m_mover = new CWindowMover(m_window.get(), [](QPoint point) { return point.y() < 50; });
    m_mover->SetSystemMove([this](QWidget&) {
      ++m_systemMoves;
      return m_bSystemMoves;
    });
    m_window->show();
    m_origin = m_window->pos();
  }

  void Send(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, m_window->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &event);
  }
  void Press(QPoint at) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
  void Release(QPoint at) { Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
  void Move(QPoint at, Qt::MouseButtons held) { Send(QEvent::MouseMove, at, Qt::NoButton, held); }

  std::unique_ptr<QWidget> m_window;
  CWindowMover* m_mover = nullptr;  // owned by the window
  int m_systemMoves = 0;
  bool m_bSystemMoves = false;
  QPoint m_origin;
};

TEST_F(WindowMoverTest, AQuickTapStartsNoMoveAndLeavesTheWindowFree) {
  Press({150, 20});
  Release({150, 20});
  EXPECT_FALSE(m_mover->IsArmed());
  // The pointer goes on without a button: the window stays where it is.
  Move({250, 120}, Qt::NoButton);
  Move({20, 180}, Qt::NoButton);
  EXPECT_EQ(m_systemMoves, 0);
  EXPECT_EQ(m_window->pos(), m_origin);
  // A tremor below the drag distance before the release is a tap too.
  Press({150, 20});
  Move({152, 21}, Qt::LeftButton);
  Release({152, 21});
  EXPECT_EQ(m_systemMoves, 0);
  EXPECT_EQ(m_window->pos(), m_origin);
}

TEST_F(WindowMoverTest, ARealDragFromTheBandMovesTheWindowOnce) {
  // The window system takes the move over.
  m_bSystemMoves = true;
  Press({150, 20});
  EXPECT_EQ(m_systemMoves, 0) << "nothing starts at the press";
  Move({180, 40}, Qt::LeftButton);
  Move({200, 60}, Qt::LeftButton);
  EXPECT_EQ(m_systemMoves, 1);
  EXPECT_FALSE(m_mover->IsArmed());
  Release({200, 60});

  // Without the window system's move the window follows the pointer until the release.
  m_bSystemMoves = false;
  Press({150, 20});
  Move({180, 40}, Qt::LeftButton);
  EXPECT_TRUE(m_mover->IsFollowing());
  EXPECT_EQ(m_window->pos(), m_origin + QPoint(30, 20));
  Release({180, 40});
  const QPoint moved = m_window->pos();
  Move({100, 100}, Qt::NoButton);
  EXPECT_EQ(m_window->pos(), moved);
}

TEST_F(WindowMoverTest, PressesOutsideTheBandAndOtherButtonsNeverMove) {
  Press({150, 120});
  Move({250, 190}, Qt::LeftButton);
  Release({250, 190});
  Send(QEvent::MouseButtonPress, {150, 20}, Qt::RightButton, Qt::RightButton);
  Move({250, 90}, Qt::RightButton);
  EXPECT_EQ(m_systemMoves, 0);
  EXPECT_EQ(m_window->pos(), m_origin);
}

}  // namespace
}  // namespace vidorra::test
