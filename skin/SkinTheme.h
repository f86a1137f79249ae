#pragma once
// The program's one dark look in numbers: the colours and type sizes that the skin generator
// (content/SkinArt.cpp, which draws the bitmaps) and the program's style (skin/SkinStyle, which
// styles everything Qt draws) both take from here, so the two never drift apart. Plain data
// without Qt.

namespace vidorra::theme {

struct Rgb {
  int red, green, blue;
};

// Surfaces, darkest first.
inline constexpr Rgb kWell{10, 11, 14};        // behind the preview
inline constexpr Rgb kField{17, 19, 24};       // lists, grids and fields
inline constexpr Rgb kWindow{21, 23, 28};      // window background
inline constexpr Rgb kPanel{26, 29, 36};       // panels that group controls
inline constexpr Rgb kBand{30, 34, 42};        // title and status bands, menus, dialogs
inline constexpr Rgb kRaised{44, 49, 60};      // buttons, a row under the pointer
inline constexpr Rgb kPanelEdge{44, 50, 62};
inline constexpr Rgb kBandEdge{48, 54, 66};
inline constexpr Rgb kRaisedEdge{58, 65, 80};
// Ink.
inline constexpr Rgb kText{222, 226, 234};
inline constexpr Rgb kMuted{128, 136, 152};
inline constexpr Rgb kAccent{76, 157, 255};    // the chosen item, focus rings, the default button
inline constexpr Rgb kAccentDark{28, 86, 168};  // pressed accent
inline constexpr Rgb kOnAccent{255, 255, 255};
inline constexpr Rgb kRecord{235, 72, 77};     // recording: the record icon and the blinking dot

// One family for every text the program and its bitmaps show (fonts-dejavu-core).
inline constexpr const char* kFontFamily = "DejaVu Sans";
// Type sizes in pixels.
inline constexpr int kBrandSize = 23;    // the program's name in the title band
inline constexpr int kTitleSize = 13;    // window title, headings
inline constexpr int kBodySize = 12;     // lists, menus, dialogs, status
inline constexpr int kSmallSize = 11;    // table entries, thumbnails' names
inline constexpr int kCaptionSize = 10;  // panel captions (upper case)
inline constexpr int kLabelSize = 9;     // the names under the tool buttons' icons
inline constexpr int kCountdownSize = 120;

// Corner radius of panels, buttons and focus rings, in pixels.
inline constexpr int kCornerRadius = 6;

}  // namespace vidorra::theme
