/*
 * Encodes a picture in memory, compares the bytes with the file on disk and replaces the file only
 * when they differ.
 */
#include "content/ContentFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace vidorra::content {

bool WriteIfChanged(const QString& path, const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // PNG keeps the alpha channel (straight, not premultiplied); BMP files are plain 24-bit.
  const QImage encoded = image.convertToFormat(QByteArray(format) == "PNG" ? QImage::Format_ARGB32
                                                                           : QImage::Format_RGB888);
  if (!encoded.save(&buffer, format)) {
    std::fprintf(stderr, "cannot encode %s\n", qPrintable(path));
    return false;
  }
  QFile existing(path);
  // A missing or unreadable file counts as changed and goes on to the write below.
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) return true;
  existing.close();
  QDir().mkpath(QFileInfo(path).absolutePath());
  // QSaveFile writes to a temporary file and puts it in place in commit(), so a failed write
  // leaves the previous file whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
    return false;
  }
  return true;
}

}  // namespace vidorra::content
