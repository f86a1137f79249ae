#pragma once
// CPaintIndicator: shows what a stroke on the preview does: the tool (brush or eraser), the
// brush's colour at its width, and the width in pixels. Bright in paint mode, dimmed in effect
// mode, where strokes do nothing. It follows a CPaintController. GUI thread.

#include <QWidget>

namespace vidorra {

class CPaintController;

class CPaintIndicator : public QWidget {
  Q_OBJECT

 public:
  // Placed over the paint panel beside the size buttons; follows the controller's changes.
  CPaintIndicator(CPaintController& paint, QWidget* parent);

  // The text it shows and announces ("Brush, 5 px" or "Eraser, 5 px").
  QString GetSummary() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnChanged();

  CPaintController& m_paint;
};

}  // namespace vidorra
