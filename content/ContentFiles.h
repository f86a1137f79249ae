#pragma once
// Writing generated pictures: a file is rewritten only when its bytes change, so the build
// (which compares time stamps) repacks and re-renders only what a change touched.

#include <QImage>
#include <QString>

namespace vidorra::content {

// Encodes `image` in `format` ("PNG", "BMP") and writes it to `path`, creating the folder;
// false, with one line on standard error, when it cannot.
bool WriteIfChanged(const QString& path, const QImage& image, const char* format);

}  // namespace vidorra::content
