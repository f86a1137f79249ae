#pragma once
// The fixed look of the main window and the webcam selection dialog: control ids, the layout
// table, skin file names and sizes. Plain data without Qt, so the skin generator in content/
// builds its placeholder bitmaps from the same table the windows are laid out by.

namespace vidorra {

// Control ids of the main window (and of the selection dialog's buttons).
enum ControlId : int {
  kIdThumbnailStrip = 1000,
  kIdCategoryList = 1001,
  kIdPreview = 1002,
  kIdEffectTable = 1003,
  kIdDelete = 1004,
  kIdRemoveAll = 1005,
  kIdProperty = 1006,
  kIdWebcamSource = 1007,
  kIdScreenSource = 1008,
  kIdBrush = 1009,
  kIdWebcamCombo = 1010,  // selection dialog
  kIdEffect = 1011,
  kIdPaint = 1012,
  kIdErase = 1013,
  kIdClearPaint = 1014,
  kIdTray = 1015,
  kIdSelectOk = 1015,  // selection dialog (its own template reuses the number)
  kIdMinimize = 1016,
  kIdClose = 1017,
  kIdSetting = 1020,
  kIdColor = 1021,
  kIdHome = 1024,
  kIdBrush1 = 1025,
  kIdBrush2 = 1026,
  kIdBrush3 = 1027,
  kIdBrush4 = 1028,
  kIdBrush5 = 1029,
  kIdBrush6 = 1030,
  kIdSelectCancel = 1035,  // selection dialog
  kIdRecord = 1036,
  kIdStop = 1037,
  kIdFileList = 1038,
  kIdClock = 1039,
  kIdBrowse = 1040,
  kIdOpenFolder = 1041,
  kIdOutputFolder = 1042,
  kIdSnap = 1043,
};

enum class ControlKind {
  kButton,          // CHoverButton (skinned or not)
  kPreview,         // the preview the frame thread fills
  kEdit,            // plain line edit
  kLabel,           // read-only text (the recording clock)
  kCategoryList,    // effect categories
  kThumbnailStrip,  // effect thumbnails
  kEffectTable,     // active effects
  kFileList,        // recorded files
};

struct SkinControl {
  int id;
  const char* text;      // the control's own text (accessible name, face of an unskinned button)
  int x, y, width, height;
  bool shown;            // hidden controls are placed all the same
  const char* skinBase;  // "<base>_normal.bmp" etc., or nullptr
  const char* tooltip;   // nullptr: no tooltip
  ControlKind kind;
};

// In layout order.
inline constexpr SkinControl kMainWindowLayout[] = {
    {kIdFileList, "recorded files", 15, 490, 480, 125, true, nullptr, nullptr, ControlKind::kFileList},
    {kIdTray, "tray", 855, 4, 20, 20, true, "tray", nullptr, ControlKind::kButton},
    {kIdMinimize, "minimize", 877, 4, 20, 20, true, "mini", nullptr, ControlKind::kButton},
    {kIdClose, "close", 899, 4, 20, 20, true, "close", nullptr, ControlKind::kButton},
    {kIdWebcamSource, "webcam source", 11, 32, 54, 47, true, "webcam", "Select Source Webcam",
     ControlKind::kButton},
    {kIdRecord, "record", 77, 32, 54, 47, true, "record", "Start Record Webcam", ControlKind::kButton},
    {kIdStop, "stop", 143, 32, 54, 47, true, "record_stop", "Stop Record Webcam", ControlKind::kButton},
    {kIdSnap, "snap", 209, 32, 54, 47, true, "snap", "Take snapshot", ControlKind::kButton},
    {kIdEffect, "Effect", 275, 32, 54, 47, true, "effect", "Effect Mode: to add effects to your webcam",
     ControlKind::kButton},
    {kIdPaint, "Paint", 341, 32, 54, 47, true, "paint", "Paint Mode: to doodling on your webcam",
     ControlKind::kButton},
    {kIdHome, "Home", 540, 32, 54, 47, true, "home", "Visit official website", ControlKind::kButton},
    {kIdSetting, "setting", 407, 32, 54, 47, false, "setting", nullptr, ControlKind::kButton},
    {kIdScreenSource, "screen source", 100, 10, 80, 30, false, nullptr, nullptr, ControlKind::kButton},
    {kIdPreview, "Screen", 16, 101, 480, 360, true, nullptr, nullptr, ControlKind::kPreview},
    {kIdEffectTable, "Current", 520, 435, 355, 125, true, nullptr, nullptr, ControlKind::kEffectTable},
    {kIdDelete, "Delete", 880, 450, 52, 27, true, "delete", "Delete the selected effect", ControlKind::kButton},
    {kIdRemoveAll, "remove all", 880, 490, 52, 27, true, "removeall", "Remove all effects", ControlKind::kButton},
    {kIdProperty, "property", 420, 560, 70, 30, false, nullptr, nullptr, ControlKind::kButton},
    {kIdCategoryList, "categories", 520, 100, 120, 318, true, nullptr, nullptr, ControlKind::kCategoryList},
    {kIdThumbnailStrip, "effects", 647, 100, 287, 318, true, nullptr, nullptr, ControlKind::kThumbnailStrip},
    {kIdBrush, "brush", 529, 576, 28, 28, true, "brush", "Brush: strokes paint", ControlKind::kButton},
    {kIdErase, "erase", 564, 614, 28, 28, true, "erase", "Eraser: strokes erase paint", ControlKind::kButton},
    {kIdClearPaint, "clear paint", 564, 576, 28, 28, true, "clearpaint", "Clear all paint", ControlKind::kButton},
    {kIdColor, "color", 529, 614, 28, 28, true, "color", "Choose the brush colour", ControlKind::kButton},
    {kIdBrush1, "brush1", 636, 615, 28, 28, true, "brush1", "Brush 1 pixel wide", ControlKind::kButton},
    {kIdBrush2, "brush2", 671, 615, 28, 28, true, "brush2", "Brush 1 pixel wide", ControlKind::kButton},
    {kIdBrush3, "brush3", 706, 615, 28, 28, true, "brush3", "Brush 2 pixels wide", ControlKind::kButton},
    {kIdBrush4, "brush4", 741, 615, 28, 28, true, "brush4", "Brush 5 pixels wide", ControlKind::kButton},
    {kIdBrush5, "brush5", 776, 615, 28, 28, true, "brush5", "Brush 10 pixels wide", ControlKind::kButton},
    {kIdBrush6, "brush6", 811, 615, 28, 28, true, "brush6", "Brush 20 pixels wide", ControlKind::kButton},
    {kIdClock, "clock", 130, 625, 92, 20, true, nullptr, nullptr, ControlKind::kLabel},
    {kIdOpenFolder, "open", 230, 625, 92, 20, true, "open_folder", "Open the output folder", ControlKind::kButton},
    {kIdBrowse, "browse", 330, 625, 92, 20, true, "change_folder", "Choose the output folder",
     ControlKind::kButton},
    {kIdOutputFolder, "output folder", 90, 510, 270, 20, false, nullptr, nullptr, ControlKind::kEdit},
};

// Main window: client size, the top corners' ellipse, the background and the painted texts.
inline constexpr int kMainWindowWidth = 950;
inline constexpr int kMainWindowHeight = 680;
inline constexpr int kMainWindowCorner = 11;
// A drag moves the window only from the title band (y < kTitleBandBottom), never from the
// controls below it.
inline constexpr int kTitleBandBottom = 100;

// Webcam selection dialog.
inline constexpr int kSelectDialogX = 400;
inline constexpr int kSelectDialogY = 300;
inline constexpr int kSelectDialogWidth = 500;
inline constexpr int kSelectDialogHeight = 299;
inline constexpr int kSelectDialogCorner = 10;
inline constexpr SkinControl kSelectDialogLayout[] = {
    {kIdWebcamCombo, "webcam", 30, 100, 200, 20, true, nullptr, nullptr, ControlKind::kEdit},
    {kIdSelectCancel, "Cancel", 380, 200, 97, 30, true, "cancel", nullptr, ControlKind::kButton},
    {kIdSelectOk, "OK", 270, 200, 97, 30, true, "ok", nullptr, ControlKind::kButton},
};

// Skin files, all in the skin folder beside the executable.
inline constexpr const char* kSkinFolderName = "skin";
inline constexpr const char* kMainBackgroundFile = "back_ui.bmp";
inline constexpr const char* kFileListBackgroundFile = "list_back.bmp";
inline constexpr const char* kSelectBackgroundFile = "register_bk.bmp";
inline constexpr int kFileListBackgroundWidth = 480;
inline constexpr int kFileListBackgroundHeight = 125;
// The three button states, in the order normal, hover, pressed.
inline constexpr const char* kSkinStateSuffixes[3] = {"_normal.bmp", "_hover.bmp", "_click.bmp"};
// The program icon, beside the executable.
inline constexpr const char* kProgramIconFile = "vidorra.png";
// Every skin picture also exists at twice its size for screens with a device pixel ratio of 2:
// "<name>@2x.<extension>" beside "<name>.<extension>".
inline constexpr const char* kHiDpiSuffix = "@2x";
// The effect browser's category icons in the skin folder: the prefix, the category's name in
// lower case and ".png" ("category_faces.png"), square pictures with alpha.
inline constexpr const char* kCategoryIconPrefix = "category_";
inline constexpr int kCategoryIconSize = 36;

}  // namespace vidorra
