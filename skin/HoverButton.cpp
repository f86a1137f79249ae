/*
 * Turns mouse, keyboard and latch state into one of three looks and paints it. The event handlers
 * only update flags and ask for a repaint; GetDrawState ranks those flags when the paint comes,
 * and its result also indexes the bitmaps. Clicking itself stays with QAbstractButton, so each
 * handler passes on the events it does not finish itself.
 */
#include "skin/HoverButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "skin/SkinStyle.h"

namespace vidorra {
namespace {

bool IsActivationKey(const QKeyEvent& key) {
  // The keypad's Enter arrives with KeypadModifier set, so that one is masked out; Ctrl+Return and
  // the like do not activate the button.
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  return key.key() == Qt::Key_Space || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

CHoverButton::CHoverButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::TabFocus);
}

bool CHoverButton::SetSkinBitmaps(const QString& normalPath, const QString& hoverPath,
                                  const QString& pressedPath) {
  m_skinFiles = {normalPath, hoverPath, pressedPath};
  // The order must match State's values (normal 0, hover 1, pressed 2), because painting uses the
  // state as the index.
  for (size_t i = 0; i < m_bitmaps.size(); ++i) {
    m_bitmaps[i].Load(m_skinFiles[i]);  // null when the file is missing or unreadable
  }
  update();
  return true;
}

void CHoverButton::SetTooltipText(const QString& text, bool activate) {
  if (text.isEmpty()) return;
  m_strTooltip = text;
  m_bTooltipActive = activate;
  // Text set as inactive is still remembered, but Qt gets an empty tooltip and shows none.
  setToolTip(activate ? text : QString());
}

void CHoverButton::SetLatched(bool latched) {
  if (m_bLatched == latched) return;
  m_bLatched = latched;
  update();
}

CHoverButton::State CHoverButton::GetDrawState() const {
  // isDown() turns false when the pointer is dragged off the button; m_bHeld keeps the pressed
  // look until the release.
  if (isDown() || m_bHeld || m_bLatched) return State::kPressed;
  if (m_bHover) return State::kHover;
  return State::kNormal;
}

QSize CHoverButton::sizeHint() const {
  const CSkinBitmap& normal = m_bitmaps[0];
  return normal.IsNull() ? QSize(54, 47) : normal.GetSize();
}

bool CHoverButton::event(QEvent* event) {
  // The focused button's own keys win over the window's shortcuts (Space takes a snapshot
  // elsewhere).
  if (event->type() == QEvent::ShortcutOverride && hasFocus() && IsActivationKey(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QAbstractButton::event(event);
}

void CHoverButton::keyPressEvent(QKeyEvent* event) {
  // Return and Enter click through animateClick, which shows the button down briefly; Space goes
  // down and up with the key in the base class.
  if (IsActivationKey(*event) && event->key() != Qt::Key_Space) {  // Space: the base class
    animateClick();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void CHoverButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const State state = GetDrawState();
  const CSkinBitmap& bitmap = m_bitmaps[static_cast<int>(state)];
  if (bitmap.IsNull()) {
    DrawPlainFace(painter, state);
  } else {
    // Colour-on-colour stretching: nearest pixels, no smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(rect(), bitmap.ForRatio(devicePixelRatio()));
  }
  if (hasFocus()) DrawFocusRing(painter, rect());
}

void CHoverButton::DrawPlainFace(QPainter& painter, State state) {
  QColor face = palette().color(QPalette::Button);
  if (state == State::kHover) face = face.lighter(115);
  if (state == State::kPressed) face = face.darker(130);
  painter.fillRect(rect(), face);
  painter.setPen(palette().color(QPalette::Dark));
  // A one-pixel outline reaches one pixel beyond its rectangle's width and height, so the
  // rectangle shrinks by 1 to keep the right and bottom edges visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!text().isEmpty()) {
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text());
  }
}

void CHoverButton::enterEvent(QEnterEvent* event) {
  m_bHover = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CHoverButton::leaveEvent(QEvent* event) {
  m_bHover = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CHoverButton::mousePressEvent(QMouseEvent* event) {
  QAbstractButton::mousePressEvent(event);
  // Must follow the base class call, which decides whether the press took the button down.
  if (event->button() == Qt::LeftButton && isDown()) {
    m_bHeld = true;
    update();
  }
}

void CHoverButton::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before the base class handles the release, since that may emit clicked() and its slots
  // should find the button no longer held.
  if (event->button() == Qt::LeftButton && m_bHeld) {
    m_bHeld = false;
    update();
  }
  QAbstractButton::mouseReleaseEvent(event);
}

}  // namespace vidorra
