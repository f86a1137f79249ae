#pragma once
// CPaintController: the window's mode and paint commands. "Effect" and "Paint" switch the
// paint layer's mode and swap the two buttons' bitmaps (the active mode's button shows its
// pressed bitmap in every state); "brush" and "erase" switch erasing; "clear paint" clears the
// layer; "color" asks for a colour, opening on black; "brush1" … "brush6" set the widths 1, 1,
// 2, 5, 10 and 20. GUI thread.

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
  // Asks the user for a colour; nullopt when cancelled.
  using ColorChooser = std::function<std::optional<QColor>()>;

  explicit CPaintController(CVidorraDlg& dialog);

  void OnEffectMode();
  void OnPaintMode();
  void OnChooseColor();
  // Replaces the colour dialog (tests); an empty chooser restores it.
  void SetColorChooser(ColorChooser chooser);

 private:
  void SetModeLooks(bool paintMode);

  CVidorraDlg& m_dialog;
  ColorChooser m_chooser;
};

}  // namespace vidorra
