#include "skin/SkinBitmap.h"

#include <QFileInfo>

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
  if (QFileInfo::exists(doubled) && m_double.load(doubled) && m_double.size() == 2 * m_normal.size()) {
    m_double.setDevicePixelRatio(2.0);
  } else {
    m_double = QPixmap();  // missing, unreadable or of the wrong size
  }
  return true;
}

void CSkinBitmap::Clear() {
  m_normal = QPixmap();
  m_double = QPixmap();
}

const QPixmap& CSkinBitmap::ForRatio(qreal ratio) const {
  return ratio > 1.0 && !m_double.isNull() ? m_double : m_normal;
}

}  // namespace vidorra
