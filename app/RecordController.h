#pragma once
// CRecordController: the window's record, stop and snapshot commands with the recording clock
// and the status text, and the output-folder commands (browse, open) and the home page. The
// studio records; this shows its clock and status and owns the recorded-files list's contents.
// The window lends it the controls and the studio. GUI thread only.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

#include "recording/RecordNames.h"
#include "recording/Recording.h"
#include "studio/Studio.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace vidorra {

class CRecordListCtrl;

inline constexpr const char* kRecordingStatus = "Recording";
inline constexpr const char* kStoppedStatus = "Ready";
inline constexpr const char* kOutputFolderTitle = "Output Folder";
// How often the shown recording clock is brought up to the studio's (which counts the seconds).
inline constexpr int kClockTimerMs = 250;

struct RecordControllerParts {
  QWidget* window = nullptr;  // owner of the controls; parent of messages
  std::function<QWidget*(int id)> control;  // the window's controls by id
  std::function<void(const QString&)> setStatus;
  CStudio* studio = nullptr;  // records; must outlive the controller
  QString exeDir;   // where the settings file is
  QString skinDir;  // the list's background bitmap
};

class CRecordController : public QObject {
  Q_OBJECT

 public:
  using FolderChooser = std::function<QString(const QString& current)>;
  using UrlOpener = std::function<bool(const QUrl&)>;

  // Fills the recorded-files area with the list and connects the command buttons.
  explicit CRecordController(const RecordControllerParts& parts, QObject* parent = nullptr);
  // Stops a running recording (its file is closed).
  ~CRecordController() override;

  void OnRecord();
  void OnStop();
  // "Recording", with the reason when the recording has no sound.
  void ShowRecordingStatus();
  void OnSnapshot();
  void OnBrowse();
  void OnOpenFolder();
  void OnHomePage();
  // Shutdown: ends a running recording, closing its file; no row is added.
  void Shutdown();

  bool IsRecording() const { return m_parts.studio->IsRecording(); }
  int GetRecordState() const;
  const QString& GetClockText() const { return m_strClock; }
  CRecordListCtrl* GetList() const { return m_pList; }
  const CRecording& GetRecording() const { return m_parts.studio->GetRecording(); }
  // Tests replace the folder chooser and the desktop's opener.
  void SetFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }
  void SetUrlOpener(UrlOpener opener);
  // The output folder shown and kept in the settings (the settings window's choice); a message
  // when the settings file cannot take it.
  void SetOutputFolder(const QString& folder);
  QString GetOutputFolder() const { return OutputFolder(); }
  // The format of the snapshots taken from now on (JPEG until set).
  void SetSnapshotFormat(SnapshotFormat format) { m_snapshotFormat = format; }

  // The recording stopped by itself: its file could not be written any further.
  void OnRecordingFailed(const QString& reason);
  // The encoder cannot keep up and repeats pictures: said once in the status.
  void OnPicturesRepeated();

 signals:
  // A recording started (true) or ended (false).
  void RecordingChanged(bool recording);
  // A snapshot was written to path.
  void SnapshotSaved(const QString& path);

 private:
  void OnClockTick();
  void ShowClock();
  void EndRecording(const QString& message);
  QString OutputFolder() const;

  RecordControllerParts m_parts;
  QLabel* m_pClock = nullptr;
  QLineEdit* m_pFolder = nullptr;
  CRecordListCtrl* m_pList = nullptr;
  QString m_strClock;
  QTimer m_clockTimer;
  FolderChooser m_chooser;
  UrlOpener m_opener;
  bool m_bPicturesRepeated = false;  // this recording's status says so
  SnapshotFormat m_snapshotFormat = SnapshotFormat::Jpeg;
};

}  // namespace vidorra
