#include "filelist/RecordListCtrl.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "skin/SkinWindow.h"

namespace vidorra {
namespace {

const QColor kRowText(0, 0, 0);
const QColor kRowBackground(250, 250, 250);
constexpr int kFontHeight = 20;
constexpr int kColumnWidths[] = {0, 240, 160};
const char* const kHeadings[] = {" ", "FileName", "Duration"};

}  // namespace

CCheckHeader::CCheckHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
}

void CCheckHeader::SetTicked(bool ticked) {
  if (m_bTicked == ticked) return;
  m_bTicked = ticked;
  viewport()->update();
}

void CCheckHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  if (logicalIndex != 0 || rect.width() <= 0) return;
  QStyleOptionButton option;
  const int side = std::min(16, rect.height());
  option.rect = QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
  option.state = QStyle::State_Enabled | (m_bTicked ? QStyle::State_On : QStyle::State_Off);
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter);
}

void CCheckHeader::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && logicalIndexAt(event->position().toPoint()) == 0) {
    m_bTicked = !m_bTicked;
    viewport()->update();
    emit CheckToggled(m_bTicked);
    return;
  }
  QHeaderView::mousePressEvent(event);
}

CRecordListCtrl::CRecordListCtrl(QWidget* parent) : QTableWidget(parent) {
  m_pHeader = new CCheckHeader(this);
  setHorizontalHeader(m_pHeader);
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  connect(this, &QTableWidget::itemChanged, this, &CRecordListCtrl::OnItemChanged);
  connect(this, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OpenSelectedFile(); });
  connect(m_pHeader, &CCheckHeader::CheckToggled, this, &CRecordListCtrl::OnHeaderToggled);
  UpdateBackground();
}

void CRecordListCtrl::SetBackgroundBitmap(const QString& path) {
  m_background = QPixmap(path);  // null when missing
  UpdateBackground();
  viewport()->update();
}

void CRecordListCtrl::SetupColumns() {
  setFont(CellHeightFont(QStringLiteral("Arial"), kFontHeight, 400));
  m_pHeader->setFont(CellHeightFont(QStringLiteral("Arial"), kFontHeight, 800));
  setColumnCount(3);
  for (int column = 0; column < 3; ++column) {
    auto* heading = new QTableWidgetItem(QString::fromLatin1(kHeadings[column]));
    heading->setTextAlignment(Qt::AlignCenter);
    setHorizontalHeaderItem(column, heading);
    m_pHeader->resizeSection(column, kColumnWidths[column]);
  }
  m_pHeader->setMinimumSectionSize(0);
  m_pHeader->resizeSection(0, 0);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  Refresh();
}

void CRecordListCtrl::AddRecordedFile(const QString& fileName, const QString& fullPath, const QString& duration) {
  m_rows.insert(m_rows.begin(), RecordedFile{1, fileName, fullPath, duration});
  Refresh();
  scrollToTop();
}

void CRecordListCtrl::Refresh() {
  m_bRefreshing = true;
  setUpdatesEnabled(false);
  clearContents();
  setRowCount(static_cast<int>(m_rows.size()));
  setShowGrid(!m_rows.empty());
  for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
    const RecordedFile& row = m_rows[static_cast<size_t>(i)];
    const QString texts[] = {QStringLiteral(" "), row.strFileName, row.strDuration};
    for (int column = 0; column < 3; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      item->setForeground(kRowText);
      item->setBackground(kRowBackground);
      item->setTextAlignment(Qt::AlignCenter);
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (column == 0) {
        flags |= Qt::ItemIsUserCheckable;
        item->setCheckState(row.nTicked != 0 ? Qt::Checked : Qt::Unchecked);
      }
      item->setFlags(flags);
      setItem(i, column, item);
    }
  }
  UpdateBackground();
  UpdateHeaderCheck();
  setUpdatesEnabled(true);
  m_bRefreshing = false;
}

int CRecordListCtrl::CountTicked() const {
  int ticked = 0;
  for (const RecordedFile& row : m_rows) ticked += row.nTicked != 0 ? 1 : 0;
  return ticked;
}

bool CRecordListCtrl::OpenSelectedFile() {
  const QList<QTableWidgetItem*> selected = selectedItems();
  if (selected.isEmpty()) return false;
  const int index = selected.front()->row();
  if (index < 0 || index >= static_cast<int>(m_rows.size())) return false;
  m_opener(QUrl::fromLocalFile(m_rows[static_cast<size_t>(index)].strFullPath));
  return true;
}

void CRecordListCtrl::OnItemChanged(QTableWidgetItem* item) {
  if (m_bRefreshing || item == nullptr || item->column() != 0) return;
  const int index = item->row();
  if (index < 0 || index >= static_cast<int>(m_rows.size())) return;
  m_rows[static_cast<size_t>(index)].nTicked = item->checkState() == Qt::Checked ? 1 : 0;
  UpdateHeaderCheck();
}

void CRecordListCtrl::OnHeaderToggled(bool ticked) {
  for (RecordedFile& row : m_rows) row.nTicked = ticked ? 1 : 0;
  Refresh();
  m_pHeader->SetTicked(ticked);  // also with no rows, the heading keeps the click's state
}

void CRecordListCtrl::UpdateHeaderCheck() {
  if (m_rows.empty()) return;
  m_pHeader->SetTicked(CountTicked() == static_cast<int>(m_rows.size()));
}

void CRecordListCtrl::UpdateBackground() {
  QPalette colours = viewport()->palette();
  if (m_rows.empty() && !m_background.isNull()) {
    colours.setBrush(QPalette::Base, QBrush(m_background));  // a pixmap brush tiles
  } else {
    colours.setBrush(QPalette::Base, QBrush(Qt::white));
  }
  viewport()->setPalette(colours);
  viewport()->setAutoFillBackground(true);
}

}  // namespace vidorra
