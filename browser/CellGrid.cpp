/*
 * Places equally sized cells in rows inside a viewport widget and scrolls them by moving their
 * home positions. The bars' values feed OnScrolled, which stores them negated as offsets and calls
 * Layout; Layout also counts the rows, which UpdateScrollBars needs, so it has to run first. A
 * subclass sets the cell size before it appends cells, because the column count comes from there.
 * The keyboard's cell is kept as an index into m_cells and has to be brought back into range when
 * cells go.
 */
#include "browser/CellGrid.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

#include "browser/CellButton.h"
#include "skin/SkinStyle.h"

namespace vidorra {
namespace {

constexpr int kGap = 4;
constexpr int kLineStep = 1;
constexpr int kPageStep = 20;
constexpr int kWheelStep = 5;

bool IsPressKey(const QKeyEvent& key) {
  // The keypad flag is masked out so that the keypad's Enter counts; Ctrl+Return, for one, does
  // not.
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  return key.key() == Qt::Key_Space || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// Sets the bar's range from the excess (the hidden part of the content) and shows it.
void ShowBarFor(QScrollBar* bar, int excess) {
  // An excess of 23 gives a range of 46 and a page of 9, so the bar runs from 0 to 38.
  const int range = static_cast<int>(1.25 * (excess + 14));
  const int page = static_cast<int>(0.25 * (excess + 14));
  // The highest position a bar of this range and page reaches.
  bar->setRange(0, std::max(0, range - page + 1));
  bar->setEnabled(true);
  bar->show();
}

}  // namespace

CCellGrid::CCellGrid(QWidget* parent)
    : QWidget(parent),
      m_pViewport(new QWidget(this)),
      m_pHorizontalBar(new QScrollBar(Qt::Horizontal, this)),
      m_pVerticalBar(new QScrollBar(Qt::Vertical, this)) {
  QPalette palette = m_pViewport->palette();
  palette.setColor(QPalette::Window, ThemeColour(theme::kField));
  m_pViewport->setPalette(palette);
  m_pViewport->setAutoFillBackground(true);
  for (QScrollBar* bar : {m_pHorizontalBar, m_pVerticalBar}) {
    bar->setRange(0, 0);
    bar->setSingleStep(kLineStep);
    bar->setPageStep(kPageStep);
    bar->hide();
    connect(bar, &QScrollBar::valueChanged, this, [this] { OnScrolled(); });
  }
  setFocusPolicy(Qt::TabFocus);
  PlaceParts();
}

CCellButton* CCellGrid::GetCell(int index) const {
  return index >= 0 && index < GetCellCount() ? m_cells[static_cast<size_t>(index)] : nullptr;
}

bool CCellGrid::IsOwnCell(const QObject* cell) const { return IndexOfCell(cell) >= 0; }

int CCellGrid::IndexOfCell(const QObject* cell) const {
  for (size_t i = 0; i < m_cells.size(); ++i) {
    if (m_cells[i] == cell) return static_cast<int>(i);
  }
  return -1;
}

void CCellGrid::SetCellSizeAndForget(int width, int height) {
  m_cells.clear();
  m_nCellWidth = width;
  m_nCellHeight = height;
  // A client width of 600 with cells 100 wide gives 600 / 104 = 5 columns. The gap keeps the
  // divisor above zero while the size is still 0. A later resize does not change the count.
  m_nColumns = GetClientSize().width() / (m_nCellWidth + kGap);
}

// Takes ownership in both outcomes: after false the cell is gone and the caller's pointer must not
// be used.
bool CCellGrid::AppendCell(CCellButton* cell) {
  m_pViewport->update();
  if (!cell->HasBitmap()) {
    delete cell;
    return false;
  }
  cell->resize(m_nCellWidth, m_nCellHeight);
  // A child made after its parent was shown stays hidden until it is shown itself.
  cell->show();
  m_cells.push_back(cell);
  Layout();
  UpdateScrollBars();
  PlaceParts();
  return true;
}

void CCellGrid::RemoveCellAt(int index) {
  // An index of -1 is accepted and does nothing, which callers without a current cell rely on.
  if (index < 0 || index >= GetCellCount()) return;
  CCellButton* cell = m_cells[static_cast<size_t>(index)];
  m_cells.erase(m_cells.begin() + index);
  // Later: the cell may be the sender of the signal being handled.
  cell->hide();
  cell->deleteLater();
  // With three cells and the keyboard on the last, removing one moves it to index 1; removing the
  // only cell gives -1.
  if (m_nKeyboardCell >= GetCellCount()) m_nKeyboardCell = GetCellCount() - 1;
  Layout();
  MarkKeyboardCell();
}

void CCellGrid::DestroyAllCells() {
  for (CCellButton* cell : m_cells) {
    cell->hide();
    cell->deleteLater();
  }
  // Empties m_cells before the bars are reset, because a changed bar value runs Layout over that
  // list.
  SetCellSizeAndForget(m_nCellWidth, m_nCellHeight);
  m_nKeyboardCell = -1;
  // Back to the top: the next cells start at the view's first row, never above it.
  for (QScrollBar* bar : {m_pHorizontalBar, m_pVerticalBar}) {
    bar->setValue(0);
    bar->setRange(0, 0);
    bar->setEnabled(false);
  }
  // A bar that was already at 0 sends no signal, so the offsets and the row count are refreshed
  // here.
  OnScrolled();
}

void CCellGrid::Layout() {
  const int clientWidth = GetClientSize().width();
  int x = 0;
  int y = 0;
  m_nRows = 0;
  for (CCellButton* cell : m_cells) {
    // A row counts once a cell starts it, so a full last row does not add an empty one.
    if (x == 0) ++m_nRows;
    cell->SetHome(QPoint(m_nOffsetX + x + kGap, m_nOffsetY + y + kGap));
    x += m_nCellWidth + kGap;
    // With cells 100 wide, 0.8 of cell and gap is 83.2. After five cells x is 520: a client width
    // of 600 leaves 80 and the row ends, while 610 leaves 90 and takes a sixth cell that is cut
    // off at the edge.
    if ((m_nCellWidth + kGap) * 0.8 > clientWidth - x) {
      x = 0;
      y += m_nCellHeight + kGap;
    }
  }
}

void CCellGrid::UpdateScrollBars() {
  const QSize client = GetClientSize();
  const int excessWidth = m_nColumns * (m_nCellWidth + kGap) + kGap - client.width();
  // Nine rows of 31-pixel cells in a client 300 high need 9 * 35 + 8 = 323, an excess of 23, so
  // the vertical bar appears; eight rows need 288 and fit.
  const int excessHeight = m_nRows * (m_nCellHeight + kGap) + 2 * kGap - client.height();
  bool placed = false;
  if (excessWidth > 4 && GetCellCount() >= m_nColumns) {
    ShowBarFor(m_pHorizontalBar, excessWidth);
    placed = true;
  }
  if (excessHeight >= 5) {
    ShowBarFor(m_pVerticalBar, excessHeight);
    placed = true;
  }
  if (placed) {
    // A bar that has just appeared narrows the client area, so the viewport and the cells are
    // placed again.
    PlaceParts();
    Layout();
  }
}

QSize CCellGrid::GetClientSize() const {
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // isVisibleTo also counts a bar as shown while the grid's own window is still hidden, so a
  // layout made before the first show leaves room for it.
  const int barWidth = m_pVerticalBar->isVisibleTo(this) ? extent : 0;
  const int barHeight = m_pHorizontalBar->isVisibleTo(this) ? extent : 0;
  return {std::max(0, width() - barWidth), std::max(0, height() - barHeight)};
}

void CCellGrid::PlaceParts() {
  const QSize client = GetClientSize();
  m_pViewport->setGeometry(0, 0, client.width(), client.height());
  m_pVerticalBar->setGeometry(client.width(), 0, width() - client.width(), client.height());
  m_pHorizontalBar->setGeometry(0, client.height(), client.width(), height() - client.height());
}

void CCellGrid::OnScrolled() {
  m_nOffsetX = -m_pHorizontalBar->value();
  m_nOffsetY = -m_pVerticalBar->value();
  Layout();
}

void CCellGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceParts();
  Layout();
}

void CCellGrid::SetKeyboardCell(int index) {
  // The empty case is split off because std::clamp needs an upper bound that is not below the
  // lower one. Moves past either end stop there: from cell 7 of 9, four columns down asks for 11
  // and gets 8.
  m_nKeyboardCell = GetCellCount() == 0 ? -1 : std::clamp(index, 0, GetCellCount() - 1);
  ScrollToCell(m_nKeyboardCell);
  MarkKeyboardCell();
}

void CCellGrid::MarkKeyboardCell() {
  // The focus is part of the test, so the same call removes the ring when the grid loses the
  // focus.
  for (int i = 0; i < GetCellCount(); ++i) m_cells[static_cast<size_t>(i)]->SetFocusMarked(hasFocus() && i == m_nKeyboardCell);
}

void CCellGrid::ScrollToCell(int index) {
  CCellButton* cell = GetCell(index);
  if (cell == nullptr || !m_pVerticalBar->isEnabled()) return;
  // The cell's place in the content, without the scroll offset.
  const int top = cell->GetHome().y() - m_nOffsetY;
  const int bottom = top + m_nCellHeight + kGap;
  const int view = GetClientSize().height();
  int value = m_pVerticalBar->value();
  // Moves no further than needed. The tenth row of 31-pixel cells has top 319 and bottom 354; in a
  // view of 300 at position 0 the value becomes 54. Back at the first row, top 4 less the gap
  // gives 0.
  if (top - kGap < value) value = top - kGap;
  if (bottom > value + view) value = bottom - view;
  m_pVerticalBar->setValue(std::clamp(value, m_pVerticalBar->minimum(), m_pVerticalBar->maximum()));
}

bool CCellGrid::event(QEvent* event) {
  // Space and Return press the keyboard's cell rather than reach the window's shortcuts.
  if (event->type() == QEvent::ShortcutOverride && IsPressKey(*static_cast<QKeyEvent*>(event))) {
    // Accepting the override makes Qt deliver the key as an ordinary press, which keyPressEvent
    // then handles.
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void CCellGrid::keyPressEvent(QKeyEvent* event) {
  const int count = GetCellCount();
  if (count == 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  const int current = std::max(0, m_nKeyboardCell);
  const int columns = std::max(1, m_nColumns);
  switch (event->key()) {
    case Qt::Key_Left: SetKeyboardCell(current - 1); break;
    case Qt::Key_Right: SetKeyboardCell(current + 1); break;
    case Qt::Key_Up: SetKeyboardCell(current - columns); break;
    case Qt::Key_Down: SetKeyboardCell(current + columns); break;
    case Qt::Key_Home: SetKeyboardCell(0); break;
    case Qt::Key_End: SetKeyboardCell(count - 1); break;
    default:
      if (IsPressKey(*event)) {
        SetKeyboardCell(current);
        // Pressing comes last, since a slot may remove cells; no cell is touched afterwards.
        if (CCellButton* cell = GetCell(m_nKeyboardCell)) cell->PressLeft();
        break;
      }
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void CCellGrid::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The first focus starts on cell 0; later ones return to the cell the keyboard was on.
  if (m_nKeyboardCell < 0 && GetCellCount() > 0) m_nKeyboardCell = 0;
  ScrollToCell(m_nKeyboardCell);
  MarkKeyboardCell();
}

void CCellGrid::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  MarkKeyboardCell();
}

void CCellGrid::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 per notch, positive away from the user, so 240 is two notches and moves the
  // view 10 pixels up. The division drops fractions: 60 gives 0.
  const int notches = event->angleDelta().y() / 120;
  m_pVerticalBar->setValue(m_pVerticalBar->value() - kWheelStep * notches);
  OnScrolled();
  event->accept();
}

}  // namespace vidorra
