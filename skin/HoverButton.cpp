#include "skin/HoverButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace vidorra {

CHoverButton::CHoverButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
}

bool CHoverButton::SetSkinBitmaps(const QString& normalPath, const QString& hoverPath,
                                  const QString& pressedPath) {
  m_skinFiles = {normalPath, hoverPath, pressedPath};
  for (size_t i = 0; i < m_bitmaps.size(); ++i) {
    QPixmap bitmap;
    if (!m_skinFiles[i].isEmpty()) bitmap.load(m_skinFiles[i]);
    m_bitmaps[i] = bitmap;  // null when the file is missing or unreadable
  }
  update();
  return true;
}

void CHoverButton::SetTooltipText(const QString& text, bool activate) {
  if (text.isEmpty()) return;
  m_strTooltip = text;
  m_bTooltipActive = activate;
  setToolTip(activate ? text : QString());
}

CHoverButton::State CHoverButton::GetDrawState() const {
  if (isDown() || m_bHeld) return State::kPressed;
  if (m_bHover) return State::kHover;
  return State::kNormal;
}

QSize CHoverButton::sizeHint() const {
  const QPixmap& normal = m_bitmaps[0];
  return normal.isNull() ? QSize(54, 47) : normal.size();
}

void CHoverButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const State state = GetDrawState();
  const QPixmap& bitmap = m_bitmaps[static_cast<int>(state)];
  if (bitmap.isNull()) {
    DrawPlainFace(painter, state);
    return;
  }
  // Colour-on-colour stretching: nearest pixels, no smoothing.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawPixmap(rect(), bitmap);
}

void CHoverButton::DrawPlainFace(QPainter& painter, State state) {
  QColor face = palette().color(QPalette::Button);
  if (state == State::kHover) face = face.lighter(115);
  if (state == State::kPressed) face = face.darker(130);
  painter.fillRect(rect(), face);
  painter.setPen(palette().color(QPalette::Dark));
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
  if (event->button() == Qt::LeftButton && isDown()) {
    m_bHeld = true;
    update();
  }
}

void CHoverButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_bHeld) {
    m_bHeld = false;
    update();
  }
  QAbstractButton::mouseReleaseEvent(event);
}

}  // namespace vidorra
