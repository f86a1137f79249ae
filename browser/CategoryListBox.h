#pragma once
// CCategoryListBox: the list of effect categories, 40-pixel items with an icon, the chosen
// item drawn on the skin's accent colour, the one under the pointer raised. A change of the chosen category (a click, or
// the keyboard moving the selection) is announced once by CategoryChanged. GUI thread.

#include <QIcon>
#include <QListWidget>
#include <QString>

namespace vidorra {

class CCategoryListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit CCategoryListBox(QWidget* parent = nullptr);

  void AddCategory(const QString& name, const QIcon& icon);
  // Chooses the category at index, selects its item and announces a change.
  void SelectCategory(int index);
  int GetChosenCategory() const { return m_nChosen; }
  QString GetCategoryName(int index) const;
  // Whether a sunken edge is drawn under each item (on until switched off).
  void SetBottomEdge(bool on) { m_bBottomEdge = on; }
  bool HasBottomEdge() const { return m_bBottomEdge; }

  static constexpr int kItemHeight = 40;
  static constexpr int kItemWidth = 100;

 signals:
  // The chosen category differs from the one last announced.
  void CategoryChanged(int index);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void NotifyIfChanged();

  int m_nChosen = -1;
  int m_nNotified = -1;
  bool m_bBottomEdge = true;
};

}  // namespace vidorra
