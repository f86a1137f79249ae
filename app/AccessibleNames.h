#pragma once
// What assistive technology (AT-SPI screen readers) hears for each control of the main
// window: a short name and a description that says what it does and its shortcut. Kept apart
// from the layout table so the layout stays the skin's. GUI thread.

#include <functional>

class QWidget;

namespace vidorra {

struct AccessibleText {
  int id;                   // the control (skin/SkinLayout.h)
  const char* name;         // nullptr: the control's own text is its name (the clock's time)
  const char* description;
};

extern const AccessibleText kAccessibleTexts[];
extern const int kAccessibleTextCount;

// Sets the names and descriptions on the controls that control(id) returns (ids without a
// control are skipped).
void ApplyAccessibleNames(const std::function<QWidget*(int id)>& control);

}  // namespace vidorra
