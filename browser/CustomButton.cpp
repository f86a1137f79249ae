#include "browser/CustomButton.h"

#include <QFont>
#include <QPainter>

namespace vidorra {

CCustomButton::CCustomButton(const QString& picturePath, QSize bitmapSize, QWidget* parent, const QImage& picture)
    : CCellButton(picturePath, bitmapSize, parent, picture) {
  setToolTip(QStringLiteral("%1: click to select this effect in the picture").arg(GetDisplayName()));
}

void CCustomButton::SetHighlighted(bool highlighted) {
  m_bHighlighted = highlighted;
  update();
}

void CCustomButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(200, 200, 200));
  painter.fillRect(rect().adjusted(1, 1, -1, -1), m_bHighlighted ? QColor(180, 190, 210) : QColor(250, 250, 250));
  const QImage& bitmap = GetBitmap();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(2, 2, bitmap.width() / 2, bitmap.height() / 2), bitmap);
  QFont font(QStringLiteral("MS Serif"));
  font.setPixelSize(14);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(42, 7, width() - 42, height() - 7), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   GetDisplayName());
}

}  // namespace vidorra
