/*
 * Draws a small summary of the paint state and keeps the same facts in the accessible description
 * and tooltip. It stores no state of its own: each PaintStateChanged rewrites the texts and
 * schedules a repaint, and both read the controller's getters afresh. The controller must
 * therefore outlive the widget's use of it.
 */
#include "app/PaintIndicator.h"

#include <QPainter>

#include <algorithm>

#include "app/PaintController.h"
#include "skin/SkinStyle.h"

namespace vidorra {

CPaintIndicator::CPaintIndicator(CPaintController& paint, QWidget* parent) : QWidget(parent), m_paint(paint) {
  // The widget lies over the paint panel, so clicks have to pass through to what is beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QStringLiteral("Paint tool"));
  connect(&m_paint, &CPaintController::PaintStateChanged, this, &CPaintIndicator::OnChanged);
  // No signal has come yet, so the first texts are filled in here.
  OnChanged();
}

QString CPaintIndicator::GetSummary() const {
  return QStringLiteral("%1, %2 px").arg(m_paint.IsErasing() ? QStringLiteral("Eraser") : QStringLiteral("Brush"))
      .arg(m_paint.GetBrushWidth());
}

void CPaintIndicator::OnChanged() {
  const QString mode = m_paint.IsPaintMode() ? QStringLiteral("paint mode") : QStringLiteral("effect mode: strokes off");
  // At the start this reads "Brush, 2 px, colour #ffffff, effect mode: strokes off".
  setAccessibleDescription(QStringLiteral("%1, colour %2, %3").arg(GetSummary(), m_paint.GetBrushColor().name(), mode));
  setToolTip(accessibleDescription());
  update();
}

void CPaintIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Set before any drawing, so the well, the sample and the texts are all dimmed alike.
  if (!m_paint.IsPaintMode()) p.setOpacity(0.45);
  // The stroke's look in a small well: the colour at the width (an eraser shows a ring).
  const QRectF well(2, 2, 34, 34);
  p.setPen(QPen(ThemeColour(theme::kPanelEdge), 1));
  p.setBrush(ThemeColour(theme::kWell));
  p.drawRoundedRect(well, 5, 5);
  // Widths 1 and 2 are drawn as 3 so that they stay visible, and 26 is the most that leaves a
  // margin in the 34 pixel well. The text still gives the true width.
  const double diameter = std::clamp(m_paint.GetBrushWidth(), 3, 26);
  const QPointF centre = well.center();
  if (m_paint.IsErasing()) {
    p.setPen(QPen(ThemeColour(theme::kText), 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
  } else {
    p.setPen(QPen(ThemeColour(theme::kRaisedEdge), 1));
    p.setBrush(m_paint.GetBrushColor());
  }
  p.drawEllipse(centre, diameter / 2, diameter / 2);
  // Tool and width beside it; the mode below.
  p.setPen(ThemeColour(theme::kText));
  p.setFont(ThemeFont(theme::kSmallSize, QFont::DemiBold));
  p.drawText(QRectF(42, 2, width() - 42, 17), Qt::AlignLeft | Qt::AlignVCenter,
             m_paint.IsErasing() ? QStringLiteral("Eraser") : QStringLiteral("Brush"));
  p.setPen(ThemeColour(theme::kMuted));
  p.setFont(ThemeFont(theme::kCaptionSize));
  p.drawText(QRectF(42, 19, width() - 42, 17), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("%1 px").arg(m_paint.GetBrushWidth()));
  p.drawText(QRectF(0, 40, width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
             m_paint.IsPaintMode() ? QStringLiteral("Painting") : QStringLiteral("Paint off"));
}

}  // namespace vidorra
