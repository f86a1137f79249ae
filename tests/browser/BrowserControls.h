#pragma once
// The browser's three controls where the main window places them, in a shown window of their
// own, for the browser tests.

#include <QWidget>

#include "browser/CategoryListBox.h"
#include "browser/CustomTableControl.h"
#include "browser/ThumbNailControl.h"

namespace vidorra::test {

struct CBrowserControls {
  CBrowserControls() {
    window.resize(950, 680);
    categories = new CCategoryListBox(&window);
    categories->setGeometry(520, 100, 120, 318);
    strip = new CThumbNailControl(&window);
    strip->setGeometry(647, 100, 287, 318);
    table = new CCustomTableControl(&window);
    table->setGeometry(520, 435, 355, 125);
    window.show();
  }

  QWidget window;
  CCategoryListBox* categories = nullptr;  // owned by the window
  CThumbNailControl* strip = nullptr;
  CCustomTableControl* table = nullptr;
};

}  // namespace vidorra::test
