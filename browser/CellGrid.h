#pragma once
// CCellGrid: the scrolling grid shared by the thumbnail strip and the effects table. Cells of
// one size are laid out left to right and top to bottom with 4 pixels between them; scroll
// bars appear when the cells outgrow the control and are never hidden again. GUI thread.
//
// Layout: x = y = 0; each cell goes to (offset + x + 4, offset + y + 4), then x grows by a
// cell and its gap, and a new row starts when 0.8 of a cell and gap no longer fits in what is
// left of the client width. Scroll bars, after each addition: with the excess width
// columns · (cell + 4) + 4 − client width (and the excess height rows · (cell + 4) + 8 −
// client height), a horizontal bar when the excess is above 4 and there are at least as many
// cells as columns, a vertical bar when it is 5 or more; each bar's range is
// ⌊1.25 · (excess + 14)⌋ with a page of ⌊0.25 · (excess + 14)⌋. Line steps move 1 pixel,
// page steps 20, a wheel notch 5. Emptying the grid scrolls it back to the top (a bar that is
// shown stays, without a range, until cells need it again), so new cells are never laid out
// above the view.
//
// Keyboard: the grid is one Tab stop; the arrow keys, Home and End move the keyboard's cell
// (drawn with a focus ring, scrolled into view), Return, Enter and Space press it.

#include <QWidget>

#include <vector>

class QScrollBar;

namespace vidorra {

class CCellButton;

class CCellGrid : public QWidget {
  Q_OBJECT

 public:
  explicit CCellGrid(QWidget* parent = nullptr);

  int GetCellCount() const { return static_cast<int>(m_cells.size()); }
  CCellButton* GetCell(int index) const;
  int GetColumns() const { return m_nColumns; }
  int GetRows() const { return m_nRows; }
  QSize GetCellSize() const { return {m_nCellWidth, m_nCellHeight}; }
  // The area the cells live in (the control without its scroll bars).
  QWidget* GetViewport() const { return m_pViewport; }
  // The client area: the control without the scroll bars shown.
  QSize GetClientSize() const;
  QScrollBar* GetHorizontalBar() const { return m_pHorizontalBar; }
  QScrollBar* GetVerticalBar() const { return m_pVerticalBar; }
  // Whether the pointer names one of this grid's live cells (compared, never dereferenced).
  bool IsOwnCell(const QObject* cell) const;
  int IndexOfCell(const QObject* cell) const;
  // The cell the keyboard is on (−1 for none).
  int GetKeyboardCell() const { return m_nKeyboardCell; }
  void SetKeyboardCell(int index);

 protected:
  // Forgets the cells (they must be destroyed already), stores the cell size and computes the
  // columns from the client width.
  void SetCellSizeAndForget(int width, int height);
  // Takes a cell made as a child of the viewport when it has a bitmap (laid out, scroll bars
  // updated; true); otherwise destroys it and returns false.
  bool AppendCell(CCellButton* cell);
  // Destroys the cell at index and lays the rest out.
  void RemoveCellAt(int index);
  // Destroys every cell and forgets them (scroll bars stay).
  void DestroyAllCells();
  void Layout();
  void UpdateScrollBars();

  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void PlaceParts();
  void OnScrolled();
  void MarkKeyboardCell();
  void ScrollToCell(int index);

  std::vector<CCellButton*> m_cells;
  QWidget* m_pViewport;
  QScrollBar* m_pHorizontalBar;
  QScrollBar* m_pVerticalBar;
  int m_nOffsetX = 0;  // negated scroll positions
  int m_nOffsetY = 0;
  int m_nCellWidth = 0;
  int m_nCellHeight = 0;
  int m_nColumns = 0;
  int m_nRows = 0;
  int m_nKeyboardCell = -1;
};

}  // namespace vidorra
