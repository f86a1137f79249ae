#pragma once
// CHoverButton: a push button drawn from three skin bitmaps (normal, hover, pressed). Pressed
// wins over hover and hover over normal; the chosen bitmap is stretched over the whole button.
// A button pressed with the left button keeps its pressed look until the button is released,
// even while the pointer is off it (releasing there does not click it).
// A state without a bitmap is drawn as a plain flat face with the button's text. A latched
// button (a recording running, the active brush) shows its pressed bitmap in every state.
// The button takes the keyboard focus by Tab only, shows it with a ring, and is clicked by
// Space, Return or Enter while it has it (those keys then go to it rather than to a window's
// shortcuts). Bitmaps with an @2x companion are drawn from it on screens with a device pixel
// ratio above 1. The disabled look is not drawn. GUI thread.

#include <QAbstractButton>
#include <QString>

#include <array>

#include "skin/SkinBitmap.h"

namespace vidorra {

class CHoverButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class State { kNormal = 0, kHover = 1, kPressed = 2 };

  explicit CHoverButton(QWidget* parent = nullptr);

  // Loads the three bitmaps; a file that cannot be loaded leaves that state without one.
  // Always true.
  bool SetSkinBitmaps(const QString& normalPath, const QString& hoverPath, const QString& pressedPath);
  // Empty text: no change. Otherwise the button's tooltip, shown only while active.
  void SetTooltipText(const QString& text, bool activate);

  // Latched: the pressed look in every state, until unlatched.
  void SetLatched(bool latched);
  bool IsLatched() const { return m_bLatched; }

  // The state the next paint draws.
  State GetDrawState() const;
  bool IsHovered() const { return m_bHover; }
  // The files given to SetSkinBitmaps, in the order normal, hover, pressed.
  const std::array<QString, 3>& GetSkinFiles() const { return m_skinFiles; }
  bool HasBitmap(State state) const { return !m_bitmaps[static_cast<int>(state)].IsNull(); }
  bool HasHiDpiBitmap(State state) const { return m_bitmaps[static_cast<int>(state)].HasHiDpi(); }
  const QString& GetTooltipText() const { return m_strTooltip; }
  bool IsTooltipActive() const { return m_bTooltipActive; }

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void DrawPlainFace(QPainter& painter, State state);

  bool m_bHover = false;
  bool m_bHeld = false;  // the left button went down on this button and is not yet released
  bool m_bLatched = false;
  std::array<CSkinBitmap, 3> m_bitmaps;
  std::array<QString, 3> m_skinFiles;
  QString m_strTooltip;
  bool m_bTooltipActive = false;
};

}  // namespace vidorra
