/*
 * Keeps a picture at cell size and turns pointer, keyboard and accessibility input into press
 * signals. The grid sets a home position, and the hover state decides whether the widget sits
 * there or slightly up and left of it. Left presses from all three sources meet in PressLeft, so
 * they have the same effect. Painting is left to subclasses, which take the bitmap and the focus
 * ring from here.
 */
#include "browser/CellButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include "skin/SkinStyle.h"

namespace vidorra {
namespace {
constexpr int kRaise = 2;

// A cell is a button to assistive technology: its name, its tooltip, and a press action.
class CCellAccessible : public QAccessibleWidget {
 public:
  explicit CCellAccessible(CCellButton* cell) : QAccessibleWidget(cell, QAccessible::Button) {
    // Qt looks the signal up by this text, so it has to match the declaration in the header,
    // namespace included.
    addControllingSignal(QStringLiteral("LeftPressed(vidorra::CCellButton*)"));
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) static_cast<CCellButton*>(widget())->PressLeft();
  }
};

// Qt asks with the class name of the object and then with those of its base classes, so subclasses
// of CCellButton are served by this one key. Null lets other factories answer.
QAccessibleInterface* CellAccessibleFactory(const QString& key, QObject* object) {
  if (key == QLatin1String("vidorra::CCellButton")) {
    if (auto* cell = qobject_cast<CCellButton*>(object)) return new CCellAccessible(cell);
  }
  return nullptr;
}

QImage ScaledPicture(const QImage& source, QSize size) {
  return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

CCellButton::CCellButton(const QString& picturePath, QSize bitmapSize, QWidget* parent, const QImage& picture)
    : QWidget(parent),
      m_strPath(picturePath),
      m_strDisplayName(QFileInfo(picturePath).completeBaseName()),
      m_bitmapSize(bitmapSize) {
  // The static local installs the factory once per process, when the first cell is made.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(CellAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  m_source = picture.isNull() ? QImage(picturePath) : picture;
  if (!m_source.isNull()) m_bitmap = ScaledPicture(m_source, bitmapSize);
  setAccessibleName(m_strDisplayName);
}

// At a ratio of 1.5 a 72 by 54 cell gets a 108 by 81 copy that still measures 72 by 54 to the
// painter. The copy is kept until the ratio changes, for instance on another screen.
const QImage& CCellButton::GetBitmapForScreen() const {
  const qreal ratio = devicePixelRatio();
  if (ratio <= 1.0 || m_source.isNull()) return m_bitmap;
  if (m_screenBitmap.isNull() || m_screenBitmap.devicePixelRatio() != ratio) {
    m_screenBitmap = ScaledPicture(m_source, m_bitmapSize * ratio);
    m_screenBitmap.setDevicePixelRatio(ratio);
  }
  return m_screenBitmap;
}

void CCellButton::SetHome(QPoint home) {
  m_home = home;
  // m_home stays the unraised place, so repeated raising or a new layout during a hover never adds
  // up: home (44, 39) is shown at (42, 37) each time.
  move(m_bRaised ? home - QPoint(kRaise, kRaise) : home);
}

void CCellButton::SetRaised(bool raised) {
  m_bRaised = raised;
  SetHome(m_home);
}

void CCellButton::EndHover() {
  m_bHovered = false;
  SetRaised(false);
  update();
}

void CCellButton::SetFocusMarked(bool marked) {
  if (m_bFocusMarked == marked) return;
  m_bFocusMarked = marked;
  update();
}

void CCellButton::PaintFocusMark(QPainter& painter) {
  if (m_bFocusMarked) DrawFocusRing(painter, rect());
}

void CCellButton::PressLeft() {
  // The subclass hook runs first, so slots already see its effect, such as the highlight.
  OnLeftPress();
  emit LeftPressed(this);
}

void CCellButton::enterEvent(QEnterEvent*) {
  m_bHovered = true;
  if (!m_bPressed) SetRaised(true);
  update();
}

void CCellButton::leaveEvent(QEvent*) {
  m_bHovered = false;
  SetRaised(false);
  update();
}

void CCellButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  m_bPressed = true;
  SetRaised(false);
  if (event->button() == Qt::LeftButton) {
    PressLeft();
  } else {
    emit RightPressed(this);
  }
}

// Clears the pressed state without raising the cell; that happens the next time the pointer
// enters.
void CCellButton::mouseReleaseEvent(QMouseEvent*) { m_bPressed = false; }

// QWidget's own handler would pass the event on to mousePressEvent and report a second press.
void CCellButton::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace vidorra
