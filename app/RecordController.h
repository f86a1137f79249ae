#pragma once
// CRecordController: the window's record, stop and snapshot commands with the recording clock
// and the status text, and the output-folder commands (browse, open) and the home page. It owns
// the recording and the recorded-files list's contents; the window lends it the controls, the
// encoder clock and the output image.
//
// Threads: GUI thread, except the two news calls, which come from the sound capture thread and
// the encoder thread and only queue a call onto the GUI thread.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

#include "recording/Recording.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace vidorra {

class CAutoResetEvent;
class CLockedImage;
class CRecordListCtrl;

inline constexpr const char* kRecordingStatus = "Recording";
inline constexpr const char* kStoppedStatus = "Ready";
inline constexpr const char* kOutputFolderTitle = "Output Folder";
// Timer 2: the recording clock.
inline constexpr int kClockTimerMs = 1000;

struct RecordControllerParts {
  QWidget* window = nullptr;  // owner of the controls; parent of messages
  std::function<QWidget*(int id)> control;  // the window's controls by id
  std::function<void(const QString&)> setStatus;
  CAutoResetEvent* paceEvent = nullptr;
  CLockedImage* output = nullptr;
  QString exeDir;   // where the settings file is
  QString skinDir;  // the list's background bitmap
  SoundDeviceFactory makeSoundDevice;  // empty: the system's default microphone
};

class CRecordController : public QObject, public ISoundInputNotify, public IRecordingEvents {
  Q_OBJECT

 public:
  using FolderChooser = std::function<QString(const QString& current)>;
  using UrlOpener = std::function<bool(const QUrl&)>;

  // Fills the recorded-files area with the list and connects the command buttons.
  explicit CRecordController(const RecordControllerParts& parts, QObject* parent = nullptr);
  // Stops a running recording (its file is closed) before anything it borrows goes.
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

  bool IsRecording() const { return m_pRecording->IsRecording(); }
  int GetRecordState() const;
  const QString& GetClockText() const { return m_strClock; }
  CRecordListCtrl* GetList() const { return m_pList; }
  const CRecording& GetRecording() const { return *m_pRecording; }
  // Tests replace the folder chooser and the desktop's opener.
  void SetFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }
  void SetUrlOpener(UrlOpener opener);

  // ISoundInputNotify (capture thread).
  void OnSoundInputFull() override;
  // IRecordingEvents (encoder thread).
  void OnRecordingFailed(std::string reason) override;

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
  std::unique_ptr<CRecording> m_pRecording;
};

}  // namespace vidorra
