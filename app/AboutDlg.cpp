/*
 * Builds the whole About box in its constructor: the icon on the left, the version above the
 * description on the right, OK below, with Qt's parent ownership freeing every widget and layout.
 */
#include "app/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "skin/SkinStyle.h"

namespace vidorra {

CAboutDlg::CAboutDlg(const QIcon& icon, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromLatin1(kAboutCaption));
  setWindowIcon(icon);
  auto* iconLabel = new QLabel(this);
  // Asking for the screen's own ratio keeps the icon sharp: at a ratio of 2, 64 logical pixels can
  // hold 128 real ones.
  iconLabel->setPixmap(icon.pixmap(QSize(64, 64), devicePixelRatio()));
  iconLabel->setAccessibleName(QStringLiteral("Vidorra icon"));
  auto* versionLabel = new QLabel(QString::fromLatin1(kAboutVersionLine), this);
  versionLabel->setFont(ThemeFont(theme::kBrandSize, QFont::Bold));
  auto* description = new QLabel(QString::fromLatin1(kAboutDescription), this);
  description->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(versionLabel);
  texts->addWidget(description);
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  row->addWidget(iconLabel, 0, Qt::AlignTop);
  row->addLayout(texts, 1);
  // Having the dialog as parent makes this its top layout.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->addLayout(row);
  column->addWidget(buttons);
}

}  // namespace vidorra
