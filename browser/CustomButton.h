#pragma once
// CCustomButton: one entry of the effects table: the effect's picture at half size and its
// name (the file name without its extension) in the program's font, on an accent face while
// highlighted. A left press highlights it before the press is reported. GUI thread.

#include "browser/CellButton.h"

namespace vidorra {

class CCustomButton : public CCellButton {
  Q_OBJECT

 public:
  CCustomButton(const QString& picturePath, QSize bitmapSize, QWidget* parent, const QImage& picture = QImage());

  bool IsHighlighted() const { return m_bHighlighted; }
  void SetHighlighted(bool highlighted);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void OnLeftPress() override { SetHighlighted(true); }

 private:
  bool m_bHighlighted = false;
};

}  // namespace vidorra
