#include "browser/ThumbnailButton.h"

#include <QFileInfo>
#include <QPainter>

namespace vidorra {

CThumbnailButton::CThumbnailButton(const QString& picturePath, QSize bitmapSize, QWidget* parent)
    : CCellButton(picturePath, bitmapSize, parent) {
  setToolTip(QStringLiteral("%1: click to add this effect to the picture")
                 .arg(QFileInfo(picturePath).completeBaseName()));
}

void CThumbnailButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool hovered = IsHovered();
  painter.fillRect(rect(), hovered ? QColor(10, 35, 105) : QColor(33, 33, 33));
  painter.fillRect(rect().adjusted(1, 1, -1, -1), hovered ? QColor(180, 190, 210) : QColor(230, 230, 230));
  const QImage& bitmap = GetBitmap();
  painter.drawImage((width() - bitmap.width()) / 2, (height() - bitmap.height()) / 2, bitmap);
}

}  // namespace vidorra
