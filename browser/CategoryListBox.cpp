/*
 * Shows the categories in a single-selection list and turns mouse and keyboard choices into one
 * change signal. A choice arrives through SelectCategory, a move of the current row or a mouse
 * release; each stores it in m_nChosen and calls NotifyIfChanged, which compares it with
 * m_nNotified. One click can take more than one of these routes, and the comparison keeps it from
 * being announced twice. A delegate paints the items and reads the edge setting and the focus back
 * from the list.
 */
#include "browser/CategoryListBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "skin/SkinStyle.h"

namespace vidorra {
namespace {

constexpr int kIconArea = 40;

// Draws one category: icon on the left, name beside it, the chosen one on the accent colour.
class CCategoryDelegate : public QStyledItemDelegate {
 public:
  explicit CCategoryDelegate(CCategoryListBox& list) : QStyledItemDelegate(&list), m_list(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(r, ThemeColour(theme::kField));
    const QRectF face = QRectF(r).adjusted(3, 2, -3, -2);
    if (selected || hovered) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(ThemeColour(selected ? theme::kAccent : theme::kRaised));
      painter->drawRoundedRect(face, theme::kCornerRadius, theme::kCornerRadius);
    }
    if (m_list.HasBottomEdge()) {
      painter->setPen(ThemeColour(theme::kPanelEdge));
      painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    }
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // The icon gets 36 by 36 pixels, from 4 inside the left edge up to kIconArea, with 2 left
    // above and below in a 40-pixel item.
    icon.paint(painter, QRect(r.left() + 4, r.top() + 2, kIconArea - 4, kIconArea - 4));
    painter->setPen(ThemeColour(selected ? theme::kOnAccent : theme::kText));
    painter->setFont(ThemeFont(theme::kBodySize));
    // In a 100-pixel item the name starts at 42 and has 56 pixels, ending 2 short of the right
    // edge.
    const QRect text(r.left() + kIconArea + 2, r.top(), r.width() - kIconArea - 4, r.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        text.width()));
    // The keyboard's item while the list has the focus.
    if ((option.state & QStyle::State_HasFocus) && m_list.hasFocus()) DrawFocusRing(*painter, face.adjusted(-1, -1, 1, 1));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {CCategoryListBox::kItemWidth, CCategoryListBox::kItemHeight};
  }

 private:
  const CCategoryListBox& m_list;
};

}  // namespace

CCategoryListBox::CCategoryListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new CCategoryDelegate(*this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);  // the hover look
  setFocusPolicy(Qt::TabFocus);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, ThemeColour(theme::kField));
  setPalette(colours);
  setToolTip(QStringLiteral("Effect categories: choose one to see its effects"));
  // The keyboard moves the selection; the category follows it.
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1 means that no item is current; the last choice then stands.
    if (row < 0) return;
    m_nChosen = row;
    NotifyIfChanged();
  });
}

void CCategoryListBox::AddCategory(const QString& name, const QIcon& icon) {
  auto* item = new QListWidgetItem(icon, name, this);
  item->setSizeHint(QSize(kItemWidth, kItemHeight));
}

void CCategoryListBox::SelectCategory(int index) {
  m_nChosen = index;
  setCurrentRow(index);
  // When the row moved, the currentRowChanged handler has already announced the choice and this
  // call finds nothing new. It matters when the row was current already, or when index has no
  // item: the row becomes -1, which the handler skips, and index itself is announced.
  NotifyIfChanged();
}

QString CCategoryListBox::GetCategoryName(int index) const {
  const QListWidgetItem* entry = item(index);
  return entry != nullptr ? entry->text() : QString();
}

void CCategoryListBox::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex nearest = indexAt(event->position().toPoint());
  // A release on empty space below the items leaves the choice as it was.
  if (nearest.isValid()) {
    m_nChosen = nearest.row();
    NotifyIfChanged();
  }
  QListWidget::mouseReleaseEvent(event);
}

void CCategoryListBox::NotifyIfChanged() {
  if (m_nChosen == m_nNotified) return;
  viewport()->update();
  // Stored before the signal goes out, so a slot that selects the same category again ends at the
  // test above instead of recursing.
  m_nNotified = m_nChosen;
  emit CategoryChanged(m_nChosen);
}

}  // namespace vidorra
