// CHoverButton: which bitmap each state draws, pressed before hover, the plain face without
// bitmaps, and the tooltip rules.

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <memory>

#include <QTest>

#include "skin/HoverButton.h"
#include "skin/SkinStyle.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {
namespace {

// Gives each test a shown 54x47 button whose three bitmaps are single colours, so one pixel of a
// grab tells which state was drawn. Events go straight to the button through sendEvent, so hover
// and press follow the order the test sends them in, not the real pointer.
class HoverButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is constructed.
    TestApplication();
    m_button = std::make_unique<CHoverButton>();
    // Three bitmaps of one flat colour each, smaller than the button: they are stretched.
    const QColor colours[3] = {kNormal, kHover, kPressed};
    const char* names[3] = {"n.bmp", "h.bmp", "p.bmp"};
    for (int i = 0; i < 3; ++i) {
      QImage bitmap(27, 20, QImage::Format_RGB32);
      bitmap.fill(colours[i]);
      m_files[i] = QString::fromStdString(m_folder.File(names[i]));
      // A failed assertion leaves SetUp at once, and GoogleTest then does not run the test body.
      ASSERT_TRUE(bitmap.save(m_files[i], "BMP"));
    }
    m_button->setGeometry(0, 0, 54, 47);
    m_button->SetSkinBitmaps(m_files[0], m_files[1], m_files[2]);
    m_button->show();
  }

  QColor Painted() {
    const QImage face = m_button->grab().toImage();
    // These are opposite corners of the 54x47 face. EXPECT is used because ASSERT cannot return
    // from a function that yields a value.
    EXPECT_EQ(face.pixelColor(0, 0), face.pixelColor(53, 46));  // the whole face, stretched
    // An unstretched 27x20 bitmap at the origin would end at (26, 19), so (30, 20) also lies
    // outside it.
    return face.pixelColor(30, 20);
  }

  // button is the one that changed and buttons are those still held afterwards: a left release
  // passes LeftButton and NoButton, a drag passes NoButton and LeftButton.
  void Send(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, m_button->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(m_button.get(), &event);
  }
  void Enter() {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(m_button.get(), &event);
  }
  void Leave() {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(m_button.get(), &event);
  }

  const QColor kNormal{10, 20, 30};
  const QColor kHover{40, 160, 60};
  const QColor kPressed{200, 50, 90};
  CTempFolder m_folder;
  QString m_files[3];
  // Declared last, so the button is destroyed before the folder its bitmaps were loaded from.
  std::unique_ptr<CHoverButton> m_button;
};

TEST_F(HoverButtonTest, EachStateDrawsItsOwnBitmapAndPressedWinsOverHover) {
  EXPECT_EQ(Painted(), kNormal);
  Enter();
  EXPECT_EQ(m_button->GetDrawState(), CHoverButton::State::kHover);
  EXPECT_EQ(Painted(), kHover);
  Send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(m_button->GetDrawState(), CHoverButton::State::kPressed);
  EXPECT_EQ(Painted(), kPressed);
  Send(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
  // No Leave was sent, so the release falls back to hover, not to normal.
  EXPECT_EQ(Painted(), kHover);
  Leave();
  EXPECT_EQ(Painted(), kNormal);
}

TEST_F(HoverButtonTest, HoldingThePressWhileLeavingKeepsThePressedLookAndDoesNotClick) {
  QSignalSpy clicked(m_button.get(), &QAbstractButton::clicked);
  Enter();
  Send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
  // (200, 200) is outside the 54x47 button while the left button stays held.
  Send(QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::LeftButton);
  Leave();
  EXPECT_FALSE(m_button->IsHovered());
  EXPECT_EQ(Painted(), kPressed);
  Send(QEvent::MouseButtonRelease, {200, 200}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Painted(), kNormal);
  EXPECT_EQ(clicked.count(), 0);
  // A press and release on the button is a click.
  Send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
  // This click counts although no Enter preceded it, so clicking does not depend on the hover
  // state.
  Send(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(HoverButtonTest, StatesWithoutABitmapDrawAPlainFace) {
  // Covers two ways to lack a bitmap: a path to a file that was never written, and a
  // default-constructed QString.
  m_button->SetSkinBitmaps(m_files[0], m_folder.File("missing.bmp").c_str(), QString());
  EXPECT_TRUE(m_button->HasBitmap(CHoverButton::State::kNormal));
  EXPECT_FALSE(m_button->HasBitmap(CHoverButton::State::kHover));
  EXPECT_FALSE(m_button->HasBitmap(CHoverButton::State::kPressed));
  EXPECT_EQ(Painted(), kNormal);
  Enter();
  // Read directly because Painted() would also demand equal opposite corners, which this test does
  // not ask of a plain face.
  const QColor hoverFace = m_button->grab().toImage().pixelColor(3, 3);
  Send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
  const QColor pressedFace = m_button->grab().toImage().pixelColor(3, 3);
  EXPECT_NE(hoverFace, kNormal);
  EXPECT_NE(pressedFace, hoverFace);  // the plain face still tells the states apart
  Send(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
}

TEST_F(HoverButtonTest, TooltipTextIsKeptOnlyWhenNotEmptyAndShownOnlyWhenActive) {
  m_button->SetTooltipText("Take snapshot", true);
  EXPECT_EQ(m_button->toolTip(), "Take snapshot");
  m_button->SetTooltipText("", true);
  EXPECT_EQ(m_button->toolTip(), "Take snapshot");
  // An inactive tooltip still stores its new text, but the widget's own toolTip is cleared, so the
  // two differ here.
  m_button->SetTooltipText("Stop Record Webcam", false);
  EXPECT_EQ(m_button->GetTooltipText(), "Stop Record Webcam");
  EXPECT_FALSE(m_button->IsTooltipActive());
  EXPECT_TRUE(m_button->toolTip().isEmpty());
}

TEST_F(HoverButtonTest, ALatchedButtonShowsItsPressedBitmapInEveryState) {
  m_button->SetLatched(true);
  EXPECT_EQ(Painted(), kPressed);
  Enter();
  EXPECT_EQ(Painted(), kPressed);
  // Hover has to end before the latch does, or the button would fall back to kHover instead of
  // kNormal.
  Leave();
  m_button->SetLatched(false);
  EXPECT_EQ(Painted(), kNormal);
}

TEST_F(HoverButtonTest, TheKeyboardFocusesItByTabShowsARingAndClicksItWithSpaceOrReturn) {
  EXPECT_EQ(m_button->focusPolicy(), Qt::TabFocus) << "a mouse click does not take the focus";
  QSignalSpy clicked(m_button.get(), &QAbstractButton::clicked);
  m_button->activateWindow();
  // A widget has keyboard focus only in the active window, so hasFocus() below depends on this
  // wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_button.get()));
  m_button->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(m_button->hasFocus());
  // (27, 1) is the middle of the top edge, one pixel in; without the ring the flat bitmap colour
  // shows there.
  EXPECT_EQ(m_button->grab().toImage().pixelColor(27, 1), ThemeColour(theme::kAccent)) << "the focus ring";
  // Space and Return belong to the focused button, before any window shortcut.
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
    // Qt offers a key as ShortcutOverride first; accepting it makes the key arrive as a normal
    // press instead of triggering a shortcut.
    QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier);
    QApplication::sendEvent(m_button.get(), &override);
    EXPECT_TRUE(override.isAccepted()) << key;
  }
  QKeyEvent letter(QEvent::ShortcutOverride, Qt::Key_R, Qt::NoModifier);
  QApplication::sendEvent(m_button.get(), &letter);
  EXPECT_FALSE(letter.isAccepted()) << "other keys stay the window's";
  QTest::keyClick(m_button.get(), Qt::Key_Space);
  EXPECT_EQ(clicked.count(), 1);
  QTest::keyClick(m_button.get(), Qt::Key_Return);
  // The count includes the click from Space, hence 2. Polling for up to 2 s allows the click from
  // Return to arrive through the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 2; }, 2000));
  m_button->clearFocus();
  EXPECT_NE(m_button->grab().toImage().pixelColor(27, 1), ThemeColour(theme::kAccent)) << "no ring without the focus";
}

}  // namespace
}  // namespace vidorra::test
