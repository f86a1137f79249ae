/*
 * Turns clicks on the paint panel into calls on the dialog's effect manager. The constructor
 * connects the buttons. A handler that changes the state tells the manager first, then stores the
 * same value here, refreshes any buttons it affects and emits PaintStateChanged last. Listeners
 * read the getters inside that signal, so the members must already hold the new values.
 */
#include "app/PaintController.h"

#include <QAbstractButton>
#include <QColorDialog>

#include <array>

#include "app/VidorraDlg.h"
#include "effects/manager/EffectManager.h"
#include "skin/HoverButton.h"
#include "skin/SkinLayout.h"

namespace vidorra {
namespace {

constexpr int kBrushIds[6] = {kIdBrush1, kIdBrush2, kIdBrush3, kIdBrush4, kIdBrush5, kIdBrush6};

}  // namespace

// The dialog's effect manager and these buttons must exist by now: the pointer is dereferenced and
// the controls are cast without a check.
CPaintController::CPaintController(CVidorraDlg& dialog) : m_dialog(dialog) {
  CEffectManager& manager = *dialog.GetEffectManager();
  auto onClick = [this](int id, auto handler) {
    connect(static_cast<QAbstractButton*>(m_dialog.GetControl(id)), &QAbstractButton::clicked, this, handler);
  };
  onClick(kIdEffect, [this] { OnEffectMode(); });
  onClick(kIdPaint, [this] { OnPaintMode(); });
  onClick(kIdBrush, [this] { OnEraseMode(false); });
  onClick(kIdErase, [this] { OnEraseMode(true); });
  // Clearing changes none of the values kept here, so no signal goes out.
  onClick(kIdClearPaint, [&manager] { manager.ClearPaint(); });
  onClick(kIdColor, [this] { OnChooseColor(); });
  for (int i = 0; i < 6; ++i) onClick(kBrushIds[i], [this, i] { OnBrushSize(i); });
  SetColorChooser({});
  // Shows the members' starting values: the brush, and size index 2, which is the 2 pixel width.
  LatchToolButtons();
}

void CPaintController::OnEffectMode() {
  m_dialog.GetEffectManager()->SetPaintMode(false);
  m_bPaintMode = false;
  SetModeLooks(false);
  emit PaintStateChanged();
}

void CPaintController::OnPaintMode() {
  m_dialog.GetEffectManager()->SetPaintMode(true);
  m_bPaintMode = true;
  SetModeLooks(true);
  emit PaintStateChanged();
}

void CPaintController::OnEraseMode(bool erase) {
  m_dialog.GetEffectManager()->SetEraseMode(erase);
  m_bErase = erase;
  LatchToolButtons();
  emit PaintStateChanged();
}

void CPaintController::OnBrushSize(int index) {
  // Keeps m_nSizeIndex valid for GetBrushWidth, which indexes the table unchecked. Index 4, for
  // example, gives width 10.
  if (index < 0 || index >= 6) return;
  m_dialog.GetEffectManager()->SetBrushWidth(kBrushWidths[index]);
  m_nSizeIndex = index;
  LatchToolButtons();
  emit PaintStateChanged();
}

void CPaintController::LatchToolButtons() {
  auto latch = [this](int id, bool on) {
    if (auto* button = qobject_cast<CHoverButton*>(m_dialog.GetControl(id))) button->SetLatched(on);
  };
  latch(kIdBrush, !m_bErase);
  latch(kIdErase, m_bErase);
  // Compares indexes, not widths: the first two buttons both stand for 1 pixel, and just the
  // chosen one may be latched.
  for (int i = 0; i < 6; ++i) latch(kBrushIds[i], i == m_nSizeIndex);
}

void CPaintController::SetModeLooks(bool paintMode) {
  const QString dir = m_dialog.GetSkinDir();
  auto* effect = static_cast<CHoverButton*>(m_dialog.GetControl(kIdEffect));
  auto* paint = static_cast<CHoverButton*>(m_dialog.GetControl(kIdPaint));
  auto files = [&dir](const char* base, bool active) {
    const QString stem = dir + QString::fromLatin1(base);
    if (active) {
      // One file for all three states keeps the active button's look the same under the pointer.
      // With paintMode true, "paint" gets suffix 2 three times and "effect" gets suffixes 0, 1 and
      // 2.
      const QString pressed = stem + kSkinStateSuffixes[2];
      return std::array<QString, 3>{pressed, pressed, pressed};
    }
    return std::array<QString, 3>{stem + kSkinStateSuffixes[0], stem + kSkinStateSuffixes[1],
                                  stem + kSkinStateSuffixes[2]};
  };
  const auto effectFiles = files("effect", !paintMode);
  const auto paintFiles = files("paint", paintMode);
  effect->SetSkinBitmaps(effectFiles[0], effectFiles[1], effectFiles[2]);
  paint->SetSkinBitmaps(paintFiles[0], paintFiles[1], paintFiles[2]);
  effect->update();
  paint->update();
}

void CPaintController::OnChooseColor() {
  // No colour means cancelled: the manager and m_colour stay as they are and nothing is emitted.
  const std::optional<QColor> colour = m_chooser(m_colour);
  if (!colour) return;
  m_dialog.GetEffectManager()->SetBrushColor(colour->red(), colour->green(), colour->blue());
  m_colour = *colour;
  emit PaintStateChanged();
}

void CPaintController::SetColorChooser(ColorChooser chooser) {
  if (chooser) {
    m_chooser = std::move(chooser);
    return;
  }
  // The desktop's colour chooser, opening on the current colour.
  m_chooser = [this](const QColor& current) -> std::optional<QColor> {
    const QColor colour = QColorDialog::getColor(current, &m_dialog, QStringLiteral("Brush colour"));
    if (!colour.isValid()) return std::nullopt;
    return colour;
  };
}

}  // namespace vidorra
