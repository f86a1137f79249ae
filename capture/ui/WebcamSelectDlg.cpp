/*
 * Builds a frameless dialog from a fixed control table, offers the given names in a combo box and
 * keeps the picked position. The constructor creates the controls first and then shapes, places
 * and, with an owner, centres the window; painting puts the background and two lines of text
 * beneath the child widgets. OK stores the position and accepts, while Cancel rejects and leaves
 * it as it was, 0 at first, which is also a real list position, so a caller must look at the
 * dialog's result before using it.
 */
#include "capture/ui/WebcamSelectDlg.h"

#include <QComboBox>
#include <QPainter>

#include "skin/HoverButton.h"
#include "skin/SkinLayout.h"
#include "skin/SkinStyle.h"

namespace vidorra {
namespace {


// An id without an entry gets the first entry, so the returned reference stays valid for any id.
const SkinControl& LayoutOf(int id) {
  for (const SkinControl& control : kSelectDialogLayout) {
    if (control.id == id) return control;
  }
  return kSelectDialogLayout[0];
}

}  // namespace

CWebcamSelectDlg::CWebcamSelectDlg(const QStringList& names, const QString& skinDir, QWidget* owner)
    : QDialog(owner) {
  setWindowTitle(QStringLiteral("Webcam Source Select"));
  // A press anywhere on the dialog's own surface moves it.
  new CWindowMover(this, [](QPoint) { return true; });

  const SkinControl& combo = LayoutOf(kIdWebcamCombo);
  m_pCombo = new QComboBox(this);
  m_pCombo->addItems(names);
  // An empty list has no row 0 to select; Qt's −1 then also becomes the position on OK.
  m_pCombo->setCurrentIndex(names.isEmpty() ? -1 : 0);
  m_pCombo->setGeometry(combo.x, combo.y, combo.width, combo.height);
  m_pCombo->setAccessibleName(QStringLiteral("Webcam"));
  m_pCombo->setAccessibleDescription(QStringLiteral("The webcams that can be opened"));
  m_nChosen = 0;

  m_background.Load(skinDir + kSelectBackgroundFile);

  auto makeButton = [&](int id) {
    const SkinControl& layout = LayoutOf(id);
    auto* button = new CHoverButton(this);
    button->setText(QString::fromLatin1(layout.text));
    const QString base = skinDir + layout.skinBase;
    button->SetSkinBitmaps(base + kSkinStateSuffixes[0], base + kSkinStateSuffixes[1],
                           base + kSkinStateSuffixes[2]);
    button->setGeometry(layout.x, layout.y, layout.width, layout.height);
    return button;
  };
  m_pCancel = makeButton(kIdSelectCancel);
  m_pOk = makeButton(kIdSelectOk);
  connect(m_pOk, &QAbstractButton::clicked, this, [this] { OnOk(); });
  connect(m_pCancel, &QAbstractButton::clicked, this, &QDialog::reject);

  m_headingFont = ThemeFont(theme::kTitleSize, QFont::Bold);
  m_promptFont = ThemeFont(theme::kBodySize + 2);

  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
  setMask(TopRoundedRegion(kSelectDialogWidth, kSelectDialogHeight, kSelectDialogCorner));
  setGeometry(kSelectDialogX, kSelectDialogY, kSelectDialogWidth, kSelectDialogHeight);
  setFixedSize(kSelectDialogWidth, kSelectDialogHeight);
  // Without an owner the fixed position set above stands. With one, the top-left corner is the
  // owner's centre less half the dialog's size.
  if (owner != nullptr) {
    const QRect area = owner->frameGeometry();
    move(area.center() - QPoint(kSelectDialogWidth / 2, kSelectDialogHeight / 2));
  }
}

void CWebcamSelectDlg::OnOk() {
  // Stored before accept(), because accepting ends a modal run and the caller may then ask for the
  // position.
  m_nChosen = m_pCombo->currentIndex();
  accept();
}

void CWebcamSelectDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawSkinBackground(painter, *this, m_background.ForRatio(devicePixelRatio()), ThemeColour(theme::kPanel));
  painter.setPen(ThemeColour(theme::kText));
  painter.setFont(m_headingFont);
  painter.drawText(QRect(QPoint(10, 5), QPoint(499, 23)), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Webcam Source Select"));
  painter.setPen(ThemeColour(theme::kText));
  painter.setFont(m_promptFont);
  painter.drawText(QRect(30, 60, width() - 30, 30), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Choose the webcam the picture comes from:"));
}

}  // namespace vidorra
