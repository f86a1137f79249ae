#pragma once
// CWebcamSelectDlg: the skinned dialog in which the user picks a webcam from the accepted
// list. Run modally; after OK, GetChosenPosition is the chosen list position. GUI thread.

#include <QDialog>
#include <QFont>
#include <QStringList>

#include "skin/SkinBitmap.h"
#include "skin/SkinWindow.h"

class QComboBox;

namespace vidorra {

class CHoverButton;

class CWebcamSelectDlg : public QDialog {
  Q_OBJECT

 public:
  // names: the list in list order; skinDir: the skin folder, ending in '/'; owner: the window
  // the dialog is centred over (may be null).
  CWebcamSelectDlg(const QStringList& names, const QString& skinDir, QWidget* owner = nullptr);

  // 0 until OK; then the combo box's selection (−1 when it had none).
  int GetChosenPosition() const { return m_nChosen; }
  QComboBox* GetComboBox() const { return m_pCombo; }
  CHoverButton* GetOkButton() const { return m_pOk; }
  CHoverButton* GetCancelButton() const { return m_pCancel; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnOk();

  QComboBox* m_pCombo = nullptr;
  CHoverButton* m_pOk = nullptr;
  CHoverButton* m_pCancel = nullptr;
  CSkinBitmap m_background;
  QFont m_headingFont;
  QFont m_promptFont;
  int m_nChosen = 0;
};

}  // namespace vidorra
