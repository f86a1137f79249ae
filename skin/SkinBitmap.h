#pragma once
// CSkinBitmap: one skin picture at its own size and, when the skin has one, at twice the size
// ("name@2x.ext" beside "name.ext"), so a screen with a device pixel ratio above 1 gets sharp
// pixels instead of a stretched bitmap. The @2x picture (four times the memory) is decoded
// only when a screen of ratio above 1 first asks for it. GUI thread.

#include <QPixmap>
#include <QSize>
#include <QString>

namespace vidorra {

// "<folder>/<stem>@2x.<extension>" for "<folder>/<stem>.<extension>".
QString HiDpiPath(const QString& path);

class CSkinBitmap {
 public:
  // Loads the picture and looks at its @2x companion's header (decoded on first use); false
  // (nothing loaded) when the picture itself cannot be read.
  bool Load(const QString& path);
  void Clear();
  bool IsNull() const { return m_normal.isNull(); }
  bool HasHiDpi() const { return !m_strDoublePath.isEmpty(); }
  // The size in window pixels (the plain picture's size).
  QSize GetSize() const { return m_normal.size(); }
  // The picture for a device pixel ratio: the @2x one above 1 when there is one. Its own
  // device pixel ratio is set, so drawn into a rectangle of GetSize() it maps pixel to pixel.
  const QPixmap& ForRatio(qreal ratio) const;

 private:
  QPixmap m_normal;
  // The @2x companion of the right size; empty when there is none (or it failed to decode).
  mutable QString m_strDoublePath;
  mutable QPixmap m_double;  // that companion once ForRatio asked for it
};

}  // namespace vidorra
