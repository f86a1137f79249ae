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

std::optional<QColor> AskForColor() {
  const QColor colour = QColorDialog::getColor(Qt::black, nullptr);
  if (!colour.isValid()) return std::nullopt;
  return colour;
}

}  // namespace

CPaintController::CPaintController(CVidorraDlg& dialog) : m_dialog(dialog) {
  CEffectManager& manager = *dialog.GetEffectManager();
  auto onClick = [this](int id, auto handler) {
    connect(static_cast<QAbstractButton*>(m_dialog.GetControl(id)), &QAbstractButton::clicked, this, handler);
  };
  onClick(kIdEffect, [this] { OnEffectMode(); });
  onClick(kIdPaint, [this] { OnPaintMode(); });
  onClick(kIdBrush, [&manager] { manager.SetEraseMode(false); });
  onClick(kIdErase, [&manager] { manager.SetEraseMode(true); });
  onClick(kIdClearPaint, [&manager] { manager.ClearPaint(); });
  onClick(kIdColor, [this] { OnChooseColor(); });
  const int brushIds[6] = {kIdBrush1, kIdBrush2, kIdBrush3, kIdBrush4, kIdBrush5, kIdBrush6};
  for (int i = 0; i < 6; ++i) {
    onClick(brushIds[i], [&manager, width = kBrushWidths[i]] { manager.SetBrushWidth(width); });
  }
}

void CPaintController::OnEffectMode() {
  m_dialog.GetEffectManager()->SetPaintMode(false);
  SetModeLooks(false);
}

void CPaintController::OnPaintMode() {
  m_dialog.GetEffectManager()->SetPaintMode(true);
  SetModeLooks(true);
}

void CPaintController::SetModeLooks(bool paintMode) {
  const QString dir = m_dialog.GetSkinDir();
  auto* effect = static_cast<CHoverButton*>(m_dialog.GetControl(kIdEffect));
  auto* paint = static_cast<CHoverButton*>(m_dialog.GetControl(kIdPaint));
  auto files = [&dir](const char* base, bool active) {
    const QString stem = dir + QString::fromLatin1(base);
    if (active) {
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
  const std::optional<QColor> colour = m_chooser ? m_chooser() : AskForColor();
  if (!colour) return;
  m_dialog.GetEffectManager()->SetBrushColor(colour->red(), colour->green(), colour->blue());
}

void CPaintController::SetColorChooser(ColorChooser chooser) { m_chooser = std::move(chooser); }

}  // namespace vidorra
