#pragma once
// CThumbnailButton: one thumbnail of the strip: its picture centred on a dark face, the
// effect's name over the foot of the picture, the border lit in the accent colour while the
// pointer is over it. GUI thread.

#include "browser/CellButton.h"

namespace vidorra {

class CThumbnailButton : public CCellButton {
  Q_OBJECT

 public:
  CThumbnailButton(const QString& picturePath, QSize bitmapSize, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vidorra
