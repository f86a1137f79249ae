/*
 * Paints an effect entry as a framed face with a half-size picture and a name, coloured by
 * highlight and hover. The highlight is set by the entry's own left press or from outside through
 * SetHighlighted, and it stays until someone clears it; hover and focus come from the base class.
 */
#include "browser/CustomButton.h"

#include <QPainter>

#include "skin/SkinStyle.h"

namespace vidorra {

CCustomButton::CCustomButton(const QString& picturePath, QSize bitmapSize, QWidget* parent, const QImage& picture)
    : CCellButton(picturePath, bitmapSize, parent, picture) {
  setToolTip(QStringLiteral("%1: click to select this effect in the picture").arg(GetDisplayName()));
  setAccessibleDescription(QStringLiteral("Selects the effect %1 in the picture").arg(GetDisplayName()));
}

void CCustomButton::SetHighlighted(bool highlighted) {
  m_bHighlighted = highlighted;
  update();
}

void CCustomButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool lit = m_bHighlighted || IsHovered();
  painter.fillRect(rect(), ThemeColour(m_bHighlighted ? theme::kAccent : theme::kPanelEdge));
  // Filling one pixel further in leaves the first fill visible as a border. In the second branch
  // the entry is not highlighted, so lit there means hovered.
  painter.fillRect(rect().adjusted(1, 1, -1, -1),
                   m_bHighlighted ? ThemeColour(theme::kAccentDark) : ThemeColour(lit ? theme::kRaised : theme::kPanel));
  const QImage& bitmap = GetBitmap();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // A 72 by 54 bitmap is drawn at 36 by 27. The size comes from the plain bitmap, so a sharper
  // screen copy fills the same rectangle with more detail.
  painter.drawImage(QRect(2, 2, bitmap.width() / 2, bitmap.height() / 2), GetBitmapForScreen());
  painter.setFont(ThemeFont(theme::kSmallSize, m_bHighlighted ? QFont::DemiBold : QFont::Normal));
  painter.setPen(ThemeColour(m_bHighlighted ? theme::kOnAccent : theme::kText));
  const QRect text(42, 0, width() - 46, height());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(GetDisplayName(), Qt::ElideRight, text.width()));
  PaintFocusMark(painter);
}

}  // namespace vidorra
