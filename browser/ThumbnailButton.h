#pragma once
// CThumbnailButton: one thumbnail of the strip, its picture centred on a grey face inside a
// dark border, both turning blue while the pointer is over it. GUI thread.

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
