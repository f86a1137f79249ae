#pragma once
// The skin: the window backgrounds and every button's three states, sized by the layout
// table (skin/SkinLayout.h), the program icon and the category icons, all drawn from code in
// one dark look whose colours and type sizes are the program's own (skin/SkinTheme.h); every
// picture but the program icon also at twice its size, as "<name>@2x.<ext>".

#include <QString>

namespace vidorra::content {

// Writes the skin bitmaps and the category icons into runDir/skin and the program icon beside
// the program; false, with one line on standard error for each failure, when a file cannot be
// written.
bool DrawSkin(const QString& runDir);

}  // namespace vidorra::content
