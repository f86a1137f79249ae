/*
 * Keeps a grid of effect entries and tracks which one is current. Presses on an entry are passed
 * on as table signals with the entry's own type, and the receiver answers through calls such as
 * MakeCurrent or RemoveCurrent. m_pCurrent points into the grid's cells without owning them, so
 * the removal methods clear it along with the entry.
 */
#include "browser/CustomTableControl.h"

#include "browser/CustomButton.h"

namespace vidorra {
namespace {
constexpr int kEntryBitmapWidth = 72;
constexpr int kEntryBitmapHeight = 54;
}  // namespace

CCustomTableControl::CCustomTableControl(QWidget* parent) : CCellGrid(parent) {
  setToolTip(QStringLiteral("Effects in the picture: click one to select it"));
}

int CCustomTableControl::IndexOfEntry(const QString& picturePath) const {
  for (int i = 0; i < GetCellCount(); ++i) {
    if (GetCell(i)->GetPath() == picturePath) return i;
  }
  return -1;
}

bool CCustomTableControl::AddEntry(const QString& picturePath, const QImage& picture) {
  auto* entry = new CCustomButton(picturePath, QSize(kEntryBitmapWidth, kEntryBitmapHeight), GetViewport(), picture);
  // Connected before AppendCell, which may delete the entry. The casts hold because the table adds
  // no other kind of cell. A path already in the table is not refused; HasEntry tells.
  connect(entry, &CCellButton::LeftPressed, this,
          [this](CCellButton* pressed) { emit EntryLeftClicked(static_cast<CCustomButton*>(pressed)); });
  connect(entry, &CCellButton::RightPressed, this,
          [this](CCellButton* pressed) { emit EntryRightClicked(static_cast<CCustomButton*>(pressed)); });
  return AppendCell(entry);
}

CCustomButton* CCustomTableControl::GetEntry(int index) const { return static_cast<CCustomButton*>(GetCell(index)); }

int CCustomTableControl::GetCurrentIndex() const {
  return m_pCurrent != nullptr ? IndexOfCell(m_pCurrent) : -1;
}

void CCustomTableControl::MakeCurrent(CCustomButton* entry) {
  // A pressed entry has lit itself before its signal, while m_pCurrent still names the old one;
  // this call puts the old one out. Null leaves no entry current.
  if (m_pCurrent != nullptr && m_pCurrent != entry) m_pCurrent->SetHighlighted(false);
  m_pCurrent = entry;
  if (m_pCurrent != nullptr) m_pCurrent->SetHighlighted(true);
}

void CCustomTableControl::HighlightIndex(int index) {
  MakeCurrent(GetEntry(index));
  Layout();
}

void CCustomTableControl::RemoveCurrent() {
  // Read before the pointer is cleared; without a current entry it is -1 and nothing is removed.
  const int index = GetCurrentIndex();
  m_pCurrent = nullptr;
  RemoveCellAt(index);
}

void CCustomTableControl::RemoveEntriesWithPath(const QString& picturePath) {
  // Searches afresh after each removal because the indexes shift: for paths a, b, a it removes
  // index 0, then index 1, then finds none.
  for (int index = IndexOfEntry(picturePath); index >= 0; index = IndexOfEntry(picturePath)) {
    if (GetCell(index) == m_pCurrent) m_pCurrent = nullptr;
    RemoveCellAt(index);
  }
}

void CCustomTableControl::RemoveAllEntries() {
  DestroyAllCells();
  m_pCurrent = nullptr;
}

}  // namespace vidorra
