#pragma once
// CRecordListCtrl: the gallery of the output folder: its recordings and snapshots, newest on
// top, with a file name and a duration per row (snapshots show a small picture and no
// duration) and a check box per row in column 0 (0 pixels wide, so out of sight unless
// widened) whose heading has a check box too. At SetFolder it lists what the folder already
// holds, so a restart keeps the gallery; it watches the folder, so a file removed outside the
// program leaves the list and a new snapshot joins it (a recording joins at its Stop, when its
// duration is known). Grid lines only while there are rows; while empty the skin's bitmap and
// the folder's path are shown. A double click opens the selected row's file with the
// desktop's default program; the right-click menu offers "Open", "Show in folder" and "Move
// to trash" (the desktop's trash; a file is never deleted outright). GUI thread.

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QPixmap>
#include <QString>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

#include "skin/SkinBitmap.h"

class QMenu;

namespace vidorra {

inline constexpr const char* kListBackgroundFile = "list_back.bmp";

enum class CaptureKind { kRecording, kSnapshot };

// One row.
struct RecordedFile {
  int nTicked = 1;  // 1 ticked, 0 not
  QString strFileName;
  QString strFullPath;
  QString strDuration;  // empty for snapshots
  CaptureKind kind = CaptureKind::kRecording;
  QDateTime modified;   // orders the rows, newest first
  QPixmap picture;      // a snapshot's small picture, once loaded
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
  // Shows a file selected in the desktop's file manager; false when it cannot.
  using FolderShower = std::function<bool(const QString& path)>;

  // Snapshot pictures are this size in the list (window pixels).
  static constexpr int kPictureWidth = 36;
  static constexpr int kPictureHeight = 27;

  explicit CRecordListCtrl(QWidget* parent = nullptr);
  ~CRecordListCtrl() override;

  // The bitmap shown while the list is empty (none when missing; an @2x companion is used on
  // screens that need it).
  void SetBackgroundBitmap(const QString& path);
  // Fonts, the three columns and the heading check box, full-row selection.
  void SetupColumns();
  // Lists the folder's recordings (.avi) and snapshots (.jpg, .jpeg), newest first, in place
  // of the rows there were, and watches it from now on. An empty path lists nothing.
  void SetFolder(const QString& folder);
  const QString& GetFolder() const { return m_strFolder; }
  // Adds a row on top, ticked (a row of the same path is replaced).
  void AddRecordedFile(const QString& fileName, const QString& fullPath, const QString& duration);
  // Rebuilds the view's rows from the rows array.
  void Refresh();
  const std::vector<RecordedFile>& GetRows() const { return m_rows; }
  int CountTicked() const;
  CCheckHeader* GetCheckHeader() const { return m_pHeader; }
  bool HasBackgroundBitmap() const { return !m_background.IsNull(); }
  // Snapshot pictures still to be loaded.
  int GetPendingPictures() const { return static_cast<int>(m_pendingPictures.size()); }

  // The double click: opens the first selected row's file; false when no row is selected.
  bool OpenSelectedFile();
  // The right-click menu's commands on a row (false for a row that does not exist, or when
  // the command failed; a failure is shown to the user).
  bool OpenRow(int row);
  bool ShowRowInFolder(int row);
  bool MoveRowToTrash(int row);
  // The right-click menu for a row: "Open", "Show in folder", "Move to trash".
  std::unique_ptr<QMenu> CreateRowMenu(int row);

  // Tests replace the desktop's opener and file manager.
  void SetUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }
  void SetFolderShower(FolderShower shower) { m_shower = std::move(shower); }

 signals:
  // A row's file went to the trash.
  void MovedToTrash(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Return and Enter open the selected row's file.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnItemChanged(QTableWidgetItem* item);
  void OnHeaderToggled(bool ticked);
  void UpdateHeaderCheck();
  // Follows the folder: rows whose file is gone leave, new snapshots join.
  void Rescan();
  void SortRows();
  void QueuePicture(const QString& path);
  void LoadSomePictures();
  int RowOfPath(const QString& path) const;

  std::vector<RecordedFile> m_rows;  // index 0 is the newest
  CCheckHeader* m_pHeader = nullptr;
  CSkinBitmap m_background;
  QString m_strFolder;
  QFileSystemWatcher m_watcher;
  QTimer m_rescanTimer;   // gathers the bursts of change news a file write sends
  QTimer m_pictureTimer;  // loads snapshot pictures a few at a time
  std::vector<QString> m_pendingPictures;
  UrlOpener m_opener;
  FolderShower m_shower;
  bool m_bRefreshing = false;
};

}  // namespace vidorra
