#pragma once
// The style of everything Qt draws around the skin bitmaps: the Fusion style with a palette,
// a font and a style sheet made from the theme (skin/SkinTheme.h), which the skin generator
// draws the bitmaps from too. Menus, tooltips, message boxes, the webcam dialog, the colour
// chooser, headers and scroll bars all come out in the one dark look. GUI thread.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "skin/SkinTheme.h"

class QPainter;
class QRectF;

namespace vidorra {

QColor ThemeColour(theme::Rgb rgb, int alpha = 255);
// The theme's family at a size in pixels.
QFont ThemeFont(int pixelSize, int weight = QFont::Normal);
QPalette SkinPalette();
QString SkinStyleSheet();

// Gives the application the style, palette, font and style sheet. Needs the application
// object; later calls change nothing.
void ApplySkinStyle();

// The keyboard focus ring of the skinned controls: an accent outline just inside rect with a
// light line within it, visible on dark faces and on the accent colour alike.
void DrawFocusRing(QPainter& painter, const QRectF& rect);

}  // namespace vidorra
