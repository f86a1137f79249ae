/*
 * Keeps the rows of a folder's captures in m_rows and rebuilds the table from them. SetFolder,
 * AddRecordedFile, Rescan and MoveRowToTrash change m_rows and then call Refresh, which puts entry
 * i in table row i; the menu commands, ticks and picture loading depend on that match, so a change
 * of order or count needs a Refresh. Small pictures arrive later: paths wait in m_pendingPictures
 * and a timer loads a few per turn. Folder changes reach Rescan through a second timer that merges
 * bursts. Ticks pass both ways between the row items and the header's check box, with
 * m_bRefreshing holding back signals during a rebuild.
 */
#include "filelist/RecordListCtrl.h"

#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

#include "filelist/MediaLength.h"
#include "recording/RecordNames.h"
#include "skin/MessageBox.h"
#include "skin/SkinStyle.h"

namespace vidorra {
namespace {

// Pixels for each column, read together with kHeadings by SetupColumns; both arrays need an entry
// for each of its three columns.
constexpr int kColumnWidths[] = {0, 240, 160};
const char* const kHeadings[] = {" ", "FileName", "Duration"};
// Holds a picture of 27 pixels with 4 to spare; a taller kPictureHeight needs a taller row.
constexpr int kRowHeight = 31;
constexpr int kRescanDelayMs = 250;
constexpr int kPicturesPerTurn = 4;

// Decides the kind of a row as well as its listing: a name that passes IsCaptureName but not this
// test is treated as a recording. The name is lowered first, so "A.JPG" counts too.
bool IsSnapshotName(const QString& name) {
  const QString lower = name.toLower();
  return lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")) ||
         lower.endsWith(QLatin1String(".png"));
}

// Recordings in every format the recording writes.
bool IsCaptureName(const QString& name) {
  const QString lower = name.toLower();
  return IsSnapshotName(name) || lower.endsWith(QLatin1String(".avi")) || lower.endsWith(QLatin1String(".mp4")) ||
         lower.endsWith(QLatin1String(".webm"));
}

QString DurationOfRecording(const QString& path) {
  // The reader takes a byte string, so the name is turned into the encoding the file system uses;
  // names with letters outside ASCII would otherwise risk not being found.
  const std::optional<double> seconds = ReadMediaSeconds(QFile::encodeName(path).toStdString());
  if (!seconds) return QStringLiteral("--:--:--");
  // Part seconds are dropped, not rounded: 59.9 is shown as 59 seconds.
  return QString::fromStdString(ClockText(static_cast<long long>(std::floor(*seconds))));
}

// Builds a row from what is on disk. A recording's headers are read here, at once, while a
// snapshot's picture is left to the caller to queue. The row starts ticked, as RecordedFile's
// default says.
RecordedFile RowOfFile(const QFileInfo& file) {
  RecordedFile row;
  row.strFileName = file.fileName();
  row.strFullPath = file.absoluteFilePath();
  row.modified = file.lastModified();
  if (IsSnapshotName(row.strFileName)) {
    row.kind = CaptureKind::kSnapshot;
  } else {
    row.strDuration = DurationOfRecording(row.strFullPath);
  }
  return row;
}

// A film frame: the mark of a recording's row, drawn at the screen's pixel ratio.
QIcon RecordingIcon(qreal ratio) {
  // The pixmap holds device pixels: at ratio 2 it is 72 by 54. With the ratio set on it before
  // painting starts, the coordinates below stay in the 36 by 27 space.
  QPixmap pixmap(QSize(CRecordListCtrl::kPictureWidth, CRecordListCtrl::kPictureHeight) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap's content is undefined, so it is cleared before the frame is drawn over part of
  // it.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel offsets centre the 1 pixel outline on whole pixels, so it is not smeared over
  // two at ratio 1.
  const QRectF film(4.5, 3.5, 27, 20);
  p.setPen(QPen(ThemeColour(theme::kMuted), 1));
  p.setBrush(ThemeColour(theme::kRaised));
  p.drawRoundedRect(film, 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(ThemeColour(theme::kField));
  // Five holes along the top and bottom edges, at x = 7, 12, 17, 22 and 27; the last ends at 29.5,
  // inside the film's right edge at 31.5.
  for (int i = 0; i < 5; ++i) {
    p.drawRect(QRectF(7 + i * 5, 5, 2.5, 2.5));
    p.drawRect(QRectF(7 + i * 5, 19.5, 2.5, 2.5));
  }
  QPolygonF play;
  play << QPointF(15, 9.5) << QPointF(22, 13.5) << QPointF(15, 17.5);
  p.setBrush(ThemeColour(theme::kText));
  p.drawPolygon(play);
  return QIcon(pixmap);
}

// The desktop file manager's own "show this file" request; the folder is opened instead when
// no file manager answers it.
bool ShowInFileManager(const QString& path, const CRecordListCtrl::UrlOpener& opener) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString folder = QFileInfo(path).absolutePath();
  if (!bus.isConnected()) return opener(QUrl::fromLocalFile(folder));
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // The call is asynchronous, so a slow file manager does not freeze the window. No answer within
  // 5000 ms counts as an error and leads to the folder being opened.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  // The answer comes after this function has returned, so the folder and the opener are captured
  // by value; references would dangle.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder, opener] {
    if (watcher->isError()) opener(QUrl::fromLocalFile(folder));
    // The watcher has no parent and must free itself; deleteLater waits until its own signal has
    // been delivered.
    watcher->deleteLater();
  });
  // True here means that the request was sent; its outcome is known later, in the handler above.
  return true;
}

}  // namespace

CCheckHeader::CCheckHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
}

// Sets the state without emitting CheckToggled, so the list can adjust the box from its rows
// without starting another round of OnHeaderToggled.
void CCheckHeader::SetTicked(bool ticked) {
  if (m_bTicked == ticked) return;
  m_bTicked = ticked;
  viewport()->update();
}

void CCheckHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // The base class may leave its own pen, font or clipping on the painter; save and restore keep
  // them from the check box.
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  if (logicalIndex != 0 || rect.width() <= 0) return;
  QStyleOptionButton option;
  // At most 16 pixels, less in a low header, and centred: in a section 100 wide and 30 high the
  // box starts 42 from the left and 7 from the top.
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
    // The click ends here; the base class does not see it, so it starts no section press or resize
    // in section 0.
    return;
  }
  QHeaderView::mousePressEvent(event);
}

CRecordListCtrl::CRecordListCtrl(QWidget* parent) : QTableWidget(parent) {
  m_pHeader = new CCheckHeader(this);
  setHorizontalHeader(m_pHeader);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  setIconSize(QSize(kPictureWidth, kPictureHeight));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setTabKeyNavigation(false);  // Tab leaves the list for the next control
  m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  // m_opener is read when the command runs, so an opener set later through SetUrlOpener also
  // serves as the fallback for showing the folder.
  m_shower = [this](const QString& path) { return ShowInFileManager(path, m_opener); };
  connect(this, &QTableWidget::itemChanged, this, &CRecordListCtrl::OnItemChanged);
  connect(this, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OpenSelectedFile(); });
  connect(m_pHeader, &CCheckHeader::CheckToggled, this, &CRecordListCtrl::OnHeaderToggled);
  m_rescanTimer.setSingleShot(true);
  m_rescanTimer.setInterval(kRescanDelayMs);
  connect(&m_rescanTimer, &QTimer::timeout, this, &CRecordListCtrl::Rescan);
  // Starting a running timer sets it back to the full delay. Changes at 0, 100 and 200 ms thus
  // give a single Rescan at about 450 ms.
  connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_rescanTimer.start(); });
  // An interval of 0 fires whenever the event loop has dealt with its waiting events, so pictures
  // load between the user's actions.
  m_pictureTimer.setInterval(0);
  connect(&m_pictureTimer, &QTimer::timeout, this, &CRecordListCtrl::LoadSomePictures);
  QPalette colours = viewport()->palette();
  colours.setColor(QPalette::Base, ThemeColour(theme::kField));
  viewport()->setPalette(colours);
  viewport()->setAutoFillBackground(true);
}

CRecordListCtrl::~CRecordListCtrl() = default;

void CRecordListCtrl::SetBackgroundBitmap(const QString& path) {
  m_background.Load(path);  // null when missing
  viewport()->update();
}

void CRecordListCtrl::SetupColumns() {
  setFont(ThemeFont(theme::kBodySize));
  m_pHeader->setFont(ThemeFont(theme::kSmallSize, QFont::DemiBold));
  // The columns must exist before headings and widths can be given to them, and before Refresh
  // places items in them.
  setColumnCount(3);
  for (int column = 0; column < 3; ++column) {
    auto* heading = new QTableWidgetItem(QString::fromLatin1(kHeadings[column]));
    heading->setTextAlignment(Qt::AlignCenter);
    setHorizontalHeaderItem(column, heading);
    m_pHeader->resizeSection(column, kColumnWidths[column]);
  }
  // The minimum width has to allow zero for column 0 to be hidden by its size alone; it remains a
  // real column that holds the ticks.
  m_pHeader->setMinimumSectionSize(0);
  m_pHeader->resizeSection(0, 0);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Fills the table with rows that may have been gathered before the columns were there.
  Refresh();
}

void CRecordListCtrl::SetFolder(const QString& folder) {
  // Qt warns when it is asked to remove an empty list of paths, hence the test. The old folder
  // must go, or its changes would still start a Rescan.
  if (!m_watcher.directories().isEmpty()) m_watcher.removePaths(m_watcher.directories());
  m_strFolder = folder;
  m_rows.clear();
  // Pictures waiting for the former folder would have no row to go to.
  m_pendingPictures.clear();
  if (!folder.isEmpty()) {
    const QDir dir(folder);
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Readable)) {
      if (!IsCaptureName(file.fileName())) continue;
      m_rows.push_back(RowOfFile(file));
      if (m_rows.back().kind == CaptureKind::kSnapshot) QueuePicture(m_rows.back().strFullPath);
    }
    if (dir.exists()) m_watcher.addPath(dir.absolutePath());
  }
  SortRows();
  Refresh();
  scrollToTop();
}

void CRecordListCtrl::AddRecordedFile(const QString& fileName, const QString& fullPath, const QString& duration) {
  // The old row goes before the new time is worked out, so its own time does not count among the
  // others. Its tick goes with it: the new row starts ticked.
  if (const int existing = RowOfPath(fullPath); existing >= 0) m_rows.erase(m_rows.begin() + existing);
  RecordedFile row;
  row.strFileName = fileName;
  row.strFullPath = fullPath;
  row.strDuration = duration;
  row.kind = IsSnapshotName(fileName) ? CaptureKind::kSnapshot : CaptureKind::kRecording;
  // The newest of all: a file's own time may lag behind a snapshot's taken a moment ago.
  row.modified = QDateTime::currentDateTime();
  // At least 1 ms later than each other row: if the newest stands at 12:00:00.500 and the clock
  // says 12:00:00.200, the row gets 12:00:00.501. That keeps the insertion at the front in line
  // with SortRows, so no sort is needed here.
  for (const RecordedFile& other : m_rows) row.modified = std::max(row.modified, other.modified.addMSecs(1));
  m_rows.insert(m_rows.begin(), row);
  if (row.kind == CaptureKind::kSnapshot) QueuePicture(fullPath);
  Refresh();
  scrollToTop();
}

// Brings m_rows in line with the folder while keeping the ticks and loaded pictures of rows that
// stay; SetFolder would start them all afresh.
void CRecordListCtrl::Rescan() {
  if (m_strFolder.isEmpty()) return;
  bool changed = false;
  // Runs from the back so that an erase moves just the rows already checked. The test comes before
  // the decrement, which lets the unsigned index end at 0 without wrapping into the loop body.
  for (size_t i = m_rows.size(); i-- > 0;) {
    if (!QFileInfo::exists(m_rows[i].strFullPath)) {
      m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
    }
  }
  const QDir dir(m_strFolder);
  for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Readable)) {
    // Recordings join at their Stop: while one is written its length is not known.
    if (!IsSnapshotName(file.fileName())) continue;
    const int existing = RowOfPath(file.absoluteFilePath());
    if (existing >= 0) {
      // The same name again (two snapshots within one second): the newer picture.
      if (file.lastModified() != m_rows[static_cast<size_t>(existing)].modified) {
        // The row keeps its tick, and its old picture stays until the queued one has been read.
        m_rows[static_cast<size_t>(existing)].modified = file.lastModified();
        QueuePicture(file.absoluteFilePath());
        changed = true;
      }
      continue;
    }
    m_rows.push_back(RowOfFile(file));
    QueuePicture(m_rows.back().strFullPath);
    changed = true;
  }
  // A folder removed and made again is watched again.
  if (m_watcher.directories().isEmpty() && dir.exists()) m_watcher.addPath(dir.absolutePath());
  // Much of the news, such as a recording growing, changes no row; stopping here spares the table
  // a rebuild.
  if (!changed) return;
  SortRows();
  Refresh();
}

void CRecordListCtrl::SortRows() {
  // Stable, so rows with equal times keep the order they had and do not swap places from one
  // Rescan to the next.
  std::stable_sort(m_rows.begin(), m_rows.end(),
                   [](const RecordedFile& a, const RecordedFile& b) { return a.modified > b.modified; });
}

// Compares the text exactly, so a path must be spelled as absoluteFilePath gives it, the form
// RowOfFile stores. Returns -1 when no row matches.
int CRecordListCtrl::RowOfPath(const QString& path) const {
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i].strFullPath == path) return static_cast<int>(i);
  }
  return -1;
}

// Starts the timer on every call, which is needed because LoadSomePictures stops it once the queue
// is empty.
void CRecordListCtrl::QueuePicture(const QString& path) {
  m_pendingPictures.push_back(path);
  m_pictureTimer.start();
}

void CRecordListCtrl::LoadSomePictures() {
  const qreal ratio = devicePixelRatio();
  const QSize size = QSize(kPictureWidth, kPictureHeight) * ratio;
  // A path counts towards the limit even when it is skipped, so one turn takes at most four off
  // the queue.
  for (int loaded = 0; loaded < kPicturesPerTurn && !m_pendingPictures.empty(); ++loaded) {
    const QString path = m_pendingPictures.front();
    m_pendingPictures.erase(m_pendingPictures.begin());
    // The row is looked up by path at this late point because rows may have moved or left since
    // the path was queued.
    const int index = RowOfPath(path);
    if (index < 0) continue;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Read from the header, without decoding the picture; invalid when the format does not tell
    // it.
    const QSize full = reader.size();
    // Cut to the cell's shape, then decoded straight at the small size.
    if (full.isValid()) reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull()) continue;
    // Cuts the overhang evenly from both sides. At ratio 1 a 1920 by 1080 snapshot is scaled to 48
    // by 27, and the cut starts at x = 6 to leave 36 by 27.
    image = image.copy(QRect((image.width() - size.width()) / 2, (image.height() - size.height()) / 2,
                             size.width(), size.height()));
    QPixmap picture = QPixmap::fromImage(image);
    picture.setDevicePixelRatio(ratio);
    // Kept in the row as well as the cell, so a later Refresh can show it without reading the file
    // again. Setting the icon signals a change in column 1, which OnItemChanged ignores.
    m_rows[static_cast<size_t>(index)].picture = picture;
    if (QTableWidgetItem* cell = item(index, 1)) cell->setIcon(QIcon(picture));
  }
  if (m_pendingPictures.empty()) m_pictureTimer.stop();
}

void CRecordListCtrl::Refresh() {
  // Filling the table sends the same change signals as a user's tick; while this is set,
  // OnItemChanged drops them and m_rows remains the source of the ticks.
  m_bRefreshing = true;
  setUpdatesEnabled(false);
  clearContents();
  setRowCount(static_cast<int>(m_rows.size()));
  setShowGrid(!m_rows.empty());
  const QIcon recording = RecordingIcon(devicePixelRatio());
  for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
    const RecordedFile& row = m_rows[static_cast<size_t>(i)];
    const QString texts[] = {QStringLiteral(" "), row.strFileName, row.strDuration};
    for (int column = 0; column < 3; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      item->setForeground(ThemeColour(theme::kText));
      item->setBackground(ThemeColour(theme::kField));
      item->setTextAlignment(column == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      // Without the editable flag, and with the check box flag added for column 0 alone, a tick is
      // the one thing a user can change in a cell.
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (column == 0) {
        flags |= Qt::ItemIsUserCheckable;
        item->setCheckState(row.nTicked != 0 ? Qt::Checked : Qt::Unchecked);
      }
      if (column == 1) {
        if (row.kind == CaptureKind::kRecording) {
          item->setIcon(recording);
          item->setToolTip(QStringLiteral("Recording %1, %2").arg(row.strFileName, row.strDuration));
        } else {
          // A picture not yet loaded leaves the cell without an icon until LoadSomePictures sets
          // it.
          if (!row.picture.isNull()) item->setIcon(QIcon(row.picture));
          item->setToolTip(QStringLiteral("Snapshot %1").arg(row.strFileName));
        }
      }
      item->setFlags(flags);
      // The table takes ownership of the item; clearContents at the next Refresh deletes it.
      setItem(i, column, item);
    }
  }
  UpdateHeaderCheck();
  setUpdatesEnabled(true);
  viewport()->update();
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
  // Whole rows are selected, one at a time, so any selected item gives the right row.
  return OpenRow(selected.front()->row());
}

bool CRecordListCtrl::OpenRow(int row) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
  m_opener(QUrl::fromLocalFile(m_rows[static_cast<size_t>(row)].strFullPath));
  return true;
}

bool CRecordListCtrl::ShowRowInFolder(int row) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
  return m_shower(m_rows[static_cast<size_t>(row)].strFullPath);
}

bool CRecordListCtrl::MoveRowToTrash(int row) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
  // Copied before the row is erased, since the message and the signal below still need it.
  const QString path = m_rows[static_cast<size_t>(row)].strFullPath;
  QFile file(path);
  // The desktop's trash, where the user can take it back from; never a plain delete. The
  // home trash is made first: without it Qt's trash call can put the file in the current
  // folder instead.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Both folders of the trash layout are required: "files" for the file itself and "info" for the
  // record of where it came from. mkpath also succeeds when they already exist.
  const bool haveTrash = !data.isEmpty() && QDir().mkpath(data + QStringLiteral("/Trash/files")) &&
                         QDir().mkpath(data + QStringLiteral("/Trash/info"));
  if (!haveTrash || !file.moveToTrash()) {
    ShowMessage(this, QStringLiteral("\"%1\" cannot be moved to the trash (%2). The file was left where it is.")
                          .arg(path, haveTrash ? file.errorString() : QStringLiteral("no trash folder in %1").arg(data)));
    return false;
  }
  // The row leaves at once, without waiting for the folder's change news; the later Rescan then
  // finds nothing to remove for it. The signal comes last, so a receiver sees the list already
  // updated.
  m_rows.erase(m_rows.begin() + row);
  Refresh();
  emit MovedToTrash(path);
  return true;
}

// The caller owns the menu although the list is its parent: deleting it through the pointer also
// takes it off the parent, so it is not deleted twice.
std::unique_ptr<QMenu> CRecordListCtrl::CreateRowMenu(int row) {
  auto menu = std::make_unique<QMenu>(this);
  menu->addAction(QStringLiteral("Open"), this, [this, row] { OpenRow(row); });
  menu->addAction(QStringLiteral("Show in folder"), this, [this, row] { ShowRowInFolder(row); });
  menu->addSeparator();
  menu->addAction(QStringLiteral("Move to trash"), this, [this, row] { MoveRowToTrash(row); });
  return menu;
}

void CRecordListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  // The scroll area hands the event over in the viewport's coordinates.
  const int row = event->reason() == QContextMenuEvent::Mouse ? rowAt(event->pos().y()) : currentRow();
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  selectRow(row);
  std::unique_ptr<QMenu> menu = CreateRowMenu(row);
  // Blocks until the menu closes, which keeps it alive for the chosen action; it is deleted on
  // return.
  menu->exec(event->globalPos());
}

void CRecordListCtrl::keyPressEvent(QKeyEvent* event) {
  // With nothing selected OpenSelectedFile returns false, and the key goes on to the table's own
  // handling.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && OpenSelectedFile()) {
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void CRecordListCtrl::paintEvent(QPaintEvent* event) {
  if (!m_rows.empty()) {
    QTableWidget::paintEvent(event);
    return;
  }
  // Empty: the skin's bitmap and where captures go.
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), ThemeColour(theme::kField));
  if (!m_background.IsNull()) painter.drawPixmap(0, 0, m_background.ForRatio(devicePixelRatio()));
  if (!m_strFolder.isEmpty()) {
    painter.setPen(ThemeColour(theme::kMuted));
    painter.setFont(ThemeFont(theme::kCaptionSize));
    const QRect line(8, 76, viewport()->width() - 16, 18);
    const QString text = QStringLiteral("Saved in %1").arg(QDir::toNativeSeparators(m_strFolder));
    // Elided in the middle, so a long path still shows its start and its last folder. In a
    // viewport 240 wide the line has 224 pixels, 8 being left free on either side.
    painter.drawText(line, Qt::AlignCenter, painter.fontMetrics().elidedText(text, Qt::ElideMiddle, line.width()));
  }
}

void CRecordListCtrl::OnItemChanged(QTableWidgetItem* item) {
  // Refresh's own changes and those in other columns, such as a newly loaded icon, are no ticks.
  if (m_bRefreshing || item == nullptr || item->column() != 0) return;
  const int index = item->row();
  if (index < 0 || index >= static_cast<int>(m_rows.size())) return;
  m_rows[static_cast<size_t>(index)].nTicked = item->checkState() == Qt::Checked ? 1 : 0;
  UpdateHeaderCheck();
}

void CRecordListCtrl::OnHeaderToggled(bool ticked) {
  // The rows are changed first and the table rebuilt once, instead of ticking cell by cell with a
  // signal for each.
  for (RecordedFile& row : m_rows) row.nTicked = ticked ? 1 : 0;
  Refresh();
  m_pHeader->SetTicked(ticked);  // also with no rows, the heading keeps the click's state
}

void CRecordListCtrl::UpdateHeaderCheck() {
  // With no rows the counts would be equal, 0 and 0, and the box would tick itself; the state is
  // left as it was instead.
  if (m_rows.empty()) return;
  // Ticked when all rows are: 3 of 4 leaves the heading unticked.
  m_pHeader->SetTicked(CountTicked() == static_cast<int>(m_rows.size()));
}

}  // namespace vidorra
