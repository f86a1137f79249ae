#include "browser/CategoryListBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace vidorra {
namespace {

const QColor kSelectedFill(0, 0, 255);
const QColor kNormalFill(255, 255, 255);
const QColor kSelectedText(255, 255, 255);
constexpr int kIconArea = 40;

// Draws one category: icon on the left, name beside it, the chosen one framed in blue.
class CCategoryDelegate : public QStyledItemDelegate {
 public:
  explicit CCategoryDelegate(CCategoryListBox& list) : QStyledItemDelegate(&list), m_list(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    if (selected) {
      painter->fillRect(r, Qt::black);
      painter->fillRect(r.adjusted(1, 1, -1, -1), kSelectedFill);
    } else {
      painter->fillRect(r, kNormalFill);
    }
    if (m_list.HasBottomEdge()) {
      painter->setPen(QColor(128, 128, 128));
      painter->drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
      painter->setPen(Qt::white);
      painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    }
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    icon.paint(painter, QRect(r.left() + 2, r.top() + 2, kIconArea - 4, kIconArea - 4));
    painter->setPen(selected ? kSelectedText : QColor(Qt::black));
    const QRect text = QRect(r.left() + kIconArea, r.top(), r.width() - kIconArea, r.height())
                           .adjusted(-2, -2, 2, 2)
                           .translated(2, 10);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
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
  setToolTip(QStringLiteral("Effect categories: choose one to see its effects"));
  // The keyboard moves the selection; the category follows it.
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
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
  NotifyIfChanged();
}

QString CCategoryListBox::GetCategoryName(int index) const {
  const QListWidgetItem* entry = item(index);
  return entry != nullptr ? entry->text() : QString();
}

void CCategoryListBox::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex nearest = indexAt(event->position().toPoint());
  if (nearest.isValid()) {
    m_nChosen = nearest.row();
    NotifyIfChanged();
  }
  QListWidget::mouseReleaseEvent(event);
}

void CCategoryListBox::NotifyIfChanged() {
  if (m_nChosen == m_nNotified) return;
  viewport()->update();
  m_nNotified = m_nChosen;
  emit CategoryChanged(m_nChosen);
}

}  // namespace vidorra
