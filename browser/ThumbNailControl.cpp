/*
 * Builds the strip's buttons and passes their presses on as the strip's own signals. AddThumbnail
 * sizes the picture from the current cell size, so the cell size has to be set first.
 */
#include "browser/ThumbNailControl.h"

#include "browser/ThumbnailButton.h"

namespace vidorra {

CThumbNailControl::CThumbNailControl(QWidget* parent) : CCellGrid(parent) {
  setToolTip(QStringLiteral("Effects of the chosen category: click one to add it"));
}

bool CThumbNailControl::AddThumbnail(const QString& picturePath) {
  // 0.9 of the cell, truncated: the single-precision 0.9 lies just below 0.9, so with the
  // product kept in double precision 80 × 60 cells give 71 × 53 pictures.
  constexpr double kShare = 0.9f;
  const QSize bitmapSize(static_cast<int>(GetCellSize().width() * kShare),
                         static_cast<int>(GetCellSize().height() * kShare));
  auto* button = new CThumbnailButton(picturePath, bitmapSize, GetViewport());
  connect(button, &CCellButton::LeftPressed, this,
          [this](CCellButton* pressed) { emit ThumbnailLeftClicked(static_cast<CThumbnailButton*>(pressed)); });
  connect(button, &CCellButton::RightPressed, this,
          [this](CCellButton* pressed) { emit ThumbnailRightClicked(static_cast<CThumbnailButton*>(pressed)); });
  const bool added = AppendCell(button);
  // Sent after the button is in the grid, so a listener that walks the cells finds it there.
  if (added) emit ThumbnailsChanged();
  return added;
}

// The cast is unchecked: it relies on the grid holding nothing but the buttons AddThumbnail
// appends.
CThumbnailButton* CThumbNailControl::GetButton(int index) const {
  return static_cast<CThumbnailButton*>(GetCell(index));
}

}  // namespace vidorra
