#pragma once
// CPaintController: the window's mode and paint commands. "Effect" and "Paint" switch the
// paint layer's mode and swap the two buttons' bitmaps (the active mode's button shows its
// pressed bitmap in every state); "brush" and "erase" switch erasing; "clear paint" clears the
// layer; "color" asks for a colour, opening on the current one; "brush1" … "brush6" set the
// widths 1, 1, 2, 5, 10 and 20. It keeps what the paint layer was told (mode, tool, width,
// colour), latches the buttons of the active tool and size, and announces every change, so
// the window can show them. GUI thread.

#include <QColor>
#include <QObject>

#include <functional>
#include <optional>

namespace vidorra {

class CVidorraDlg;

inline constexpr int kBrushWidths[6] = {1, 1, 2, 5, 10, 20};

class CPaintController : public QObject {
  Q_OBJECT

 public:
  // Asks the user for a colour, opening on current; nullopt when cancelled.
  using ColorChooser = std::function<std::optional<QColor>(const QColor& current)>;

  explicit CPaintController(CVidorraDlg& dialog);

  void OnEffectMode();
  void OnPaintMode();
  void OnChooseColor();
  // Brush or eraser.
  void OnEraseMode(bool erase);
  // The size button at index 0 … 5.
  void OnBrushSize(int index);
  // Replaces the colour dialog (tests); an empty chooser restores it.
  void SetColorChooser(ColorChooser chooser);

  bool IsPaintMode() const { return m_bPaintMode; }
  bool IsErasing() const { return m_bErase; }
  int GetBrushWidth() const { return kBrushWidths[m_nSizeIndex]; }
  int GetBrushSizeIndex() const { return m_nSizeIndex; }
  const QColor& GetBrushColor() const { return m_colour; }

 signals:
  // The mode, the tool, the width or the colour changed.
  void PaintStateChanged();

 private:
  void SetModeLooks(bool paintMode);
  void LatchToolButtons();

  CVidorraDlg& m_dialog;
  ColorChooser m_chooser;
  // What the paint layer holds: it starts as a white brush 2 pixels wide, in effect mode.
  bool m_bPaintMode = false;
  bool m_bErase = false;
  int m_nSizeIndex = 2;
  QColor m_colour = Qt::white;
};

}  // namespace vidorra
