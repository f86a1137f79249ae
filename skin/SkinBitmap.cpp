/*
 * Loads a skin picture at once and its doubled companion on demand. Load records the companion's
 * path only if its header gives exactly twice the size; ForRatio later decodes and keeps it.
 */
#include "skin/SkinBitmap.h"

#include <QFileInfo>
#include <QImageReader>

#include "skin/SkinLayout.h"

namespace vidorra {

QString HiDpiPath(const QString& path) {
  const int slash = static_cast<int>(path.lastIndexOf('/'));
  const int dot = static_cast<int>(path.lastIndexOf('.'));
  const QString suffix = QString::fromLatin1(kHiDpiSuffix);
  if (dot <= slash + 1) return path + suffix;
  return path.left(dot) + suffix + path.mid(dot);
}

bool CSkinBitmap::Load(const QString& path) {
  Clear();
  if (path.isEmpty() || !m_normal.load(path)) {
    m_normal = QPixmap();
    return false;
  }
  m_normal.setDevicePixelRatio(1.0);
  const QString doubled = HiDpiPath(path);
  // Only the header: the picture itself waits for a screen that needs it.
  if (QFileInfo::exists(doubled) && QImageReader(doubled).size() == 2 * m_normal.size()) m_strDoublePath = doubled;
  return true;
}

void CSkinBitmap::Clear() {
  m_normal = QPixmap();
  m_strDoublePath.clear();
  m_double = QPixmap();
}

const QPixmap& CSkinBitmap::ForRatio(qreal ratio) const {
  if (ratio <= 1.0 || m_strDoublePath.isEmpty()) return m_normal;
  if (m_double.isNull()) {
    if (!m_double.load(m_strDoublePath) || m_double.size() != 2 * m_normal.size()) {
      m_double = QPixmap();
      // Clearing the path also stops later paints from trying the decode again.
      m_strDoublePath.clear();  // unreadable after all: the plain picture, stretched
      return m_normal;
    }
    m_double.setDevicePixelRatio(2.0);
  }
  return m_double;
}

}  // namespace vidorra
