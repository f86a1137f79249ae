#include "browser/CellButton.h"

#include <QFileInfo>
#include <QMouseEvent>

namespace vidorra {
namespace {
constexpr int kRaise = 2;
}

CCellButton::CCellButton(const QString& picturePath, QSize bitmapSize, QWidget* parent, const QImage& picture)
    : QWidget(parent), m_strPath(picturePath), m_strDisplayName(QFileInfo(picturePath).fileName()) {
  const QImage source = picture.isNull() ? QImage(picturePath) : picture;
  if (!source.isNull()) {
    m_bitmap = source.scaled(bitmapSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
}

void CCellButton::SetLivePicture(const QImage& picture) {
  if (m_bitmap.isNull() || (picture.isNull() && m_livePicture.isNull())) return;
  m_livePicture = picture.isNull() || picture.size() == m_bitmap.size()
                      ? picture
                      : picture.scaled(m_bitmap.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  m_livePicture.setDevicePixelRatio(m_bitmap.devicePixelRatio());
  update();
}

void CCellButton::SetHome(QPoint home) {
  m_home = home;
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
    OnLeftPress();
    emit LeftPressed(this);
  } else {
    emit RightPressed(this);
  }
}

void CCellButton::mouseReleaseEvent(QMouseEvent*) { m_bPressed = false; }

void CCellButton::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace vidorra
