#pragma once
// CThumbNailControl: the thumbnail strip, one CThumbnailButton per thumbnail picture of the
// chosen category, in 80 × 60 cells with the pictures scaled to 0.9 of the cell (71 × 53).
// Its presses come out as signals carrying the pressed button. GUI thread.

#include <QString>

#include "browser/CellGrid.h"

namespace vidorra {

class CThumbnailButton;

class CThumbNailControl : public CCellGrid {
  Q_OBJECT

 public:
  explicit CThumbNailControl(QWidget* parent = nullptr);

  // Forgets the buttons and sets the cell size.
  void SetThumbSize(int width, int height) { SetCellSizeAndForget(width, height); }
  // Adds a button for the picture; a picture that cannot be read gets none (false).
  bool AddThumbnail(const QString& picturePath);
  void RemoveAllThumbnails() {
    DestroyAllCells();
    emit ThumbnailsChanged();
  }
  CThumbnailButton* GetButton(int index) const;

 signals:
  void ThumbnailLeftClicked(vidorra::CThumbnailButton* button);
  void ThumbnailRightClicked(vidorra::CThumbnailButton* button);
  // A button was added or all were removed (the live thumbnails follow the strip).
  void ThumbnailsChanged();
};

}  // namespace vidorra
