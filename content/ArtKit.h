#pragma once
// Small drawing helpers shared by the effect artwork and the skin: animation strips, a
// repeatable random sequence and a few shapes. Used only by the content generator.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <cmath>
#include <cstdint>
#include <functional>

namespace vidorra::content {

// The same numbers on every run and machine, so the built content never changes by chance.
class Sequence {
 public:
  explicit Sequence(uint32_t seed) : m_state(seed * 2654435761u + 12345u) {}
  // Uniform in [0, 1).
  double Next() {
    m_state = m_state * 1664525u + 1013904223u;
    return static_cast<double>(m_state >> 8) / static_cast<double>(1u << 24);
  }
  double Range(double low, double high) { return low + (high - low) * Next(); }

 private:
  uint32_t m_state;
};

// A transparent picture holding `frames` frames of width × height stacked top to bottom; the
// painter of each call is clipped to its frame and has its origin at the frame's top-left.
inline QImage Strip(int width, int height, int frames, const std::function<void(QPainter&, int)>& draw) {
  QImage image(width, height * frames, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int k = 0; k < frames; ++k) {
    painter.save();
    painter.translate(0, k * height);
    painter.setClipRect(0, 0, width, height);
    draw(painter, k);
    painter.restore();
  }
  painter.end();
  return image;
}

inline QImage Still(int width, int height, const std::function<void(QPainter&)>& draw) {
  return Strip(width, height, 1, [&](QPainter& p, int) { draw(p); });
}

// A heart whose bounding box is `box`.
inline QPainterPath HeartPath(const QRectF& box) {
  const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
  QPainterPath path;
  path.moveTo(x + w / 2, y + h);
  path.cubicTo(x - w * 0.1, y + h * 0.55, x + w * 0.05, y - h * 0.05, x + w / 2, y + h * 0.25);
  path.cubicTo(x + w * 0.95, y - h * 0.05, x + w * 1.1, y + h * 0.55, x + w / 2, y + h);
  return path;
}

// A star with `points` tips around `centre`.
inline QPainterPath StarPath(QPointF centre, double outer, double inner, int points, double turn = 0.0) {
  QPainterPath path;
  for (int i = 0; i < points * 2; ++i) {
    const double angle = turn + i * 3.14159265358979 / points - 3.14159265358979 / 2;
    const double r = (i % 2 == 0) ? outer : inner;
    const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
    if (i == 0) path.moveTo(point);
    else path.lineTo(point);
  }
  path.closeSubpath();
  return path;
}

// A colour of the same hue with another alpha (0..255).
inline QColor WithAlpha(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

}  // namespace vidorra::content
