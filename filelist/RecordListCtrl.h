#pragma once
// CRecordListCtrl: the list of the recordings made since start-up, newest on top, with a file
// name and a duration per row and a check box per row in column 0 (0 pixels wide, so out of
// sight unless widened) whose heading has a check box too. Grid lines only while there are
// rows; while empty the skin's background bitmap is tiled below the header. A double click
// opens the selected row's file with the desktop's default program. GUI thread.

#include <QHeaderView>
#include <QPixmap>
#include <QString>
#include <QTableWidget>
#include <QUrl>

#include <functional>
#include <vector>

namespace vidorra {

inline constexpr const char* kListBackgroundFile = "list_back.bmp";

// One row.
struct RecordedFile {
  int nTicked = 1;  // 1 ticked, 0 not
  QString strFileName;
  QString strFullPath;
  QString strDuration;
};

// A header whose section 0 shows a check box; a click on that section toggles it.
class CCheckHeader : public QHeaderView {
  Q_OBJECT

 public:
  explicit CCheckHeader(QWidget* parent = nullptr);
  bool IsTicked() const { return m_bTicked; }
  void SetTicked(bool ticked);

 signals:
  void CheckToggled(bool ticked);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool m_bTicked = false;
};

class CRecordListCtrl : public QTableWidget {
  Q_OBJECT

 public:
  using UrlOpener = std::function<bool(const QUrl&)>;

  explicit CRecordListCtrl(QWidget* parent = nullptr);

  // The bitmap tiled below the header while the list is empty (none when missing).
  void SetBackgroundBitmap(const QString& path);
  // Fonts, the three columns and the heading check box, full-row selection.
  void SetupColumns();
  // Adds a row on top, ticked.
  void AddRecordedFile(const QString& fileName, const QString& fullPath, const QString& duration);
  // Rebuilds the view's rows from the rows array.
  void Refresh();
  const std::vector<RecordedFile>& GetRows() const { return m_rows; }
  int CountTicked() const;
  CCheckHeader* GetCheckHeader() const { return m_pHeader; }
  bool HasBackgroundBitmap() const { return !m_background.isNull(); }

  // The double click: opens the first selected row's file; false when no row is selected.
  bool OpenSelectedFile();
  // Tests replace the desktop's opener.
  void SetUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

 private:
  void OnItemChanged(QTableWidgetItem* item);
  void OnHeaderToggled(bool ticked);
  void UpdateHeaderCheck();
  void UpdateBackground();

  std::vector<RecordedFile> m_rows;  // index 0 is the newest
  CCheckHeader* m_pHeader = nullptr;
  QPixmap m_background;
  UrlOpener m_opener;
  bool m_bRefreshing = false;
};

}  // namespace vidorra
