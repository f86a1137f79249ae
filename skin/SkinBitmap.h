#pragma once
// CSkinBitmap: one skin picture at its own size and, when the skin has one, at twice the size
// ("name@2x.ext" beside "name.ext"), so a screen with a device pixel ratio above 1 gets sharp
// pixels instead of a stretched bitmap. GUI thread.

#include <QPixmap>
#include <QSize>
#include <QString>

namespace vidorra {

// "<folder>/<stem>@2x.<extension>" for "<folder>/<stem>.<extension>".
QString HiDpiPath(const QString& path);

class CSkinBitmap {
 public:
  // Loads the picture and its @2x companion; false (nothing loaded) when the picture itself
  // cannot be read.
  bool Load(const QString& path);
  void Clear();
  bool IsNull() const { return m_normal.isNull(); }
  bool HasHiDpi() const { return !m_double.isNull(); }
  // The size in window pixels (the plain picture's size).
  QSize GetSize() const { return m_normal.size(); }
  // The picture for a device pixel ratio: the @2x one above 1 when there is one. Its own
  // device pixel ratio is set, so drawn into a rectangle of GetSize() it maps pixel to pixel.
  const QPixmap& ForRatio(qreal ratio) const;

 private:
  QPixmap m_normal;
  QPixmap m_double;
};

}  // namespace vidorra
