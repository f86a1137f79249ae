#pragma once
// CCustomTableControl: the "Current" table, one CCustomButton per effect the user added, in
// the order added, in 320 × 31 cells with the pictures loaded at 72 × 54. An entry is known by
// its picture path. At most one entry is highlighted (the current entry). GUI thread.

#include <QImage>
#include <QString>

#include "browser/CellGrid.h"

namespace vidorra {

class CCustomButton;

class CCustomTableControl : public CCellGrid {
  Q_OBJECT

 public:
  explicit CCustomTableControl(QWidget* parent = nullptr);

  // Forgets the entries and sets the cell size.
  void SetCellSize(int width, int height) { SetCellSizeAndForget(width, height); }
  bool HasEntry(const QString& picturePath) const { return IndexOfEntry(picturePath) >= 0; }
  // The index of the entry with that picture path (exact comparison); −1 for none.
  int IndexOfEntry(const QString& picturePath) const;
  // Adds an entry showing the picture file (or the picture given); false, adding nothing, when
  // there is no picture to show.
  bool AddEntry(const QString& picturePath, const QImage& picture = QImage());
  // Highlights the entry at index, or none for an index out of range.
  void HighlightIndex(int index);
  void RemoveCurrent();
  void RemoveEntriesWithPath(const QString& picturePath);
  void RemoveAllEntries();
  CCustomButton* GetEntry(int index) const;
  CCustomButton* GetCurrentEntry() const { return m_pCurrent; }
  // −1 when no entry is current.
  int GetCurrentIndex() const;
  // Makes entry the current, highlighted one (an entry of this table).
  void MakeCurrent(CCustomButton* entry);

 signals:
  void EntryLeftClicked(vidorra::CCustomButton* entry);
  void EntryRightClicked(vidorra::CCustomButton* entry);

 private:
  CCustomButton* m_pCurrent = nullptr;
};

}  // namespace vidorra
