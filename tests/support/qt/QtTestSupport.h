#pragma once
// Support for the widget tests: one QApplication for the test program (offscreen unless the
// environment names a platform), and the Qt-free helpers of tests/support.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>

namespace vidorra::test {

// The application object, made on first use and kept for the whole test program.
inline QApplication& TestApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "vidorra-test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

}  // namespace vidorra::test
