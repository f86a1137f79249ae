/*
 * Holds the spoken texts of the main window's controls as a table and copies them onto the
 * widgets. The table is constant data keyed by control id; ApplyAccessibleNames walks it once and
 * asks its caller for each widget, so nothing here knows how the window stores its controls.
 */
#include "app/AccessibleNames.h"

#include <QString>
#include <QWidget>

#include "skin/SkinLayout.h"

namespace vidorra {

// Rows are matched by id, so their order has no effect on the result; if an id stood here twice,
// the later row would win. The texts are read as UTF-8.
const AccessibleText kAccessibleTexts[] = {
    {kIdWebcamSource, "Webcam", "Choose the webcam the picture comes from"},
    {kIdRecord, "Record", "Start recording the picture with sound (R or Ctrl+R)"},
    {kIdStop, "Stop recording", "Stop the recording; it joins the recordings list (R or Ctrl+R)"},
    {kIdSnap, "Snapshot", "Save the picture as a JPEG file in the output folder (Space)"},
    {kIdEffect, "Effect mode", "Clicks on the preview select, move and resize effects"},
    {kIdPaint, "Paint mode", "Strokes on the preview paint over the picture"},
    {kIdHome, "Website", "Open Vidorra's website in the browser"},
    {kIdPreview, "Live preview",
     "The webcam's picture with the effects and the painting (F11: full screen, Space: snapshot)"},
    {kIdCategoryList, "Effect categories", "Choose a category to see its effects"},
    {kIdThumbnailStrip, "Effects", "Arrow keys choose an effect, Return or Space adds it to the picture"},
    {kIdEffectTable, "Effects in the picture", "Return selects the effect in the picture, Delete removes it"},
    {kIdDelete, "Delete effect", "Remove the selected effect from the picture (Delete)"},
    {kIdRemoveAll, "Remove all effects", "Remove every effect from the picture"},
    {kIdBrush, "Brush", "Strokes paint in the brush colour"},
    {kIdErase, "Eraser", "Strokes erase the painting"},
    {kIdClearPaint, "Clear painting", "Remove all the painting"},
    {kIdColor, "Brush colour", "Choose the colour strokes paint in"},
    {kIdBrush1, "Brush size 1", "Brush 1 pixel wide"},
    {kIdBrush2, "Brush size 2", "Brush 1 pixel wide"},
    {kIdBrush3, "Brush size 3", "Brush 2 pixels wide"},
    {kIdBrush4, "Brush size 4", "Brush 5 pixels wide"},
    {kIdBrush5, "Brush size 5", "Brush 10 pixels wide"},
    {kIdBrush6, "Brush size 6", "Brush 20 pixels wide"},
    {kIdFileList, "Recordings and snapshots",
     "The captures in the output folder, newest first: Return or a double click opens one; the context "
     "menu shows it in its folder or moves it to the trash"},
    {kIdClock, nullptr, "Recording time"},
    {kIdOpenFolder, "Open output folder", "Open the folder recordings and snapshots are saved in"},
    {kIdBrowse, "Change output folder", "Choose the folder recordings and snapshots are saved in"},
    {kIdTray, "Hide to tray", "Hide the window; the tray icon brings it back"},
    {kIdMinimize, "Minimize", "Minimize the window"},
    {kIdClose, "Quit", "Close Vidorra (Ctrl+Q)"},
};
// Counted here because the header declares the array without a size, so std::size cannot work for
// other users of the table.
const int kAccessibleTextCount = static_cast<int>(std::size(kAccessibleTexts));

// Each call overwrites both texts, so calling it again restores the table's wording.
void ApplyAccessibleNames(const std::function<QWidget*(int id)>& control) {
  for (const AccessibleText& text : kAccessibleTexts) {
    QWidget* widget = control(text.id);
    if (widget == nullptr) continue;
    // A null name clears the accessible name instead of setting one, which lets Qt report the
    // label's own text: a fixed name on the clock would hide the changing time.
    widget->setAccessibleName(text.name != nullptr ? QString::fromUtf8(text.name) : QString());
    widget->setAccessibleDescription(QString::fromUtf8(text.description));
  }
}

}  // namespace vidorra
