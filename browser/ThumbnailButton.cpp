/*
 * Paints a button from back to front: border, face, picture, name band, text and focus mark. The
 * layout comes from the size of GetBitmap, while the pixels come from GetBitmapForScreen and are
 * scaled into that rectangle.
 */
#include "browser/ThumbnailButton.h"

#include <QPainter>

#include "skin/SkinStyle.h"

namespace vidorra {

CThumbnailButton::CThumbnailButton(const QString& picturePath, QSize bitmapSize, QWidget* parent)
    : CCellButton(picturePath, bitmapSize, parent) {
  setToolTip(QStringLiteral("%1: click to add this effect to the picture").arg(GetDisplayName()));
  setAccessibleDescription(QStringLiteral("Adds the effect %1 to the picture").arg(GetDisplayName()));
}

void CThumbnailButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool hovered = IsHovered();
  painter.fillRect(rect(), ThemeColour(hovered ? theme::kAccent : theme::kRaisedEdge));
  // Inset by one pixel on each side, which leaves the first fill visible as the border.
  painter.fillRect(rect().adjusted(1, 1, -1, -1), ThemeColour(hovered ? theme::kRaised : theme::kPanel));
  const QImage& bitmap = GetBitmap();
  // In an 80 × 60 button a 71 × 53 picture starts at (4, 3), the halves being truncated.
  const QRect picture((width() - bitmap.width()) / 2, (height() - bitmap.height()) / 2, bitmap.width(),
                      bitmap.height());
  painter.drawImage(picture, GetBitmapForScreen());
  // The name over the foot of the picture, on a band that keeps it legible on any picture.
  const QFont font = ThemeFont(theme::kLabelSize, hovered ? QFont::Bold : QFont::DemiBold);
  painter.setFont(font);
  const int bandHeight = painter.fontMetrics().height() + 2;
  // QRect::bottom() is the last row inside the rectangle, hence the + 1.
  const QRect band(picture.left(), picture.bottom() + 1 - bandHeight, picture.width(), bandHeight);
  painter.fillRect(band, ThemeColour(theme::kWell, 170));
  painter.setPen(ThemeColour(theme::kText));
  painter.drawText(band.adjusted(2, 0, -2, 0), Qt::AlignCenter,
                   painter.fontMetrics().elidedText(GetDisplayName(), Qt::ElideRight, band.width() - 4));
  PaintFocusMark(painter);
}

}  // namespace vidorra
