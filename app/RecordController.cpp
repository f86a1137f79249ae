/*
 * Connects the record, stop, snapshot and folder buttons to the studio and shows the results in
 * the clock, the status text and the recorded-files list. A recording starts in OnRecord and ends
 * through EndRecording, whether the user stopped it or it failed, or through Shutdown, which shows
 * nothing. While it runs, a timer copies the studio's clock text into the label. Whether a
 * recording is running is always asked of the studio, not stored here.
 */
#include "app/RecordController.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QVBoxLayout>


#include <ctime>

#include "app/VidorraDlg.h"
#include "filelist/RecordListCtrl.h"
#include "recording/RecordNames.h"
#include "recording/Snapshot.h"
#include "settings/Settings.h"
#include "skin/MessageBox.h"
#include "skin/SkinLayout.h"

#ifndef VIDORRA_HOME_PAGE
#define VIDORRA_HOME_PAGE "https://www.velorin.example/vidorra/"
#endif

namespace vidorra {

CRecordController::CRecordController(const RecordControllerParts& parts, QObject* parent)
    : QObject(parent), m_parts(parts) {
  // A control that is missing or of another type gives null here, so each later use of the label,
  // the field and the list checks for it.
  m_pClock = qobject_cast<QLabel*>(m_parts.control(kIdClock));
  m_pFolder = qobject_cast<QLineEdit*>(m_parts.control(kIdOutputFolder));
  // The skin's own text stays as the idle clock until the first recording.
  m_strClock = m_pClock != nullptr ? m_pClock->text() : QStringLiteral("00:00:00");

  // The list fills the recorded-files area.
  if (QWidget* area = m_parts.control(kIdFileList)) {
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pList = new CRecordListCtrl(area);
    layout->addWidget(m_pList);
    m_pList->SetBackgroundBitmap(m_parts.skinDir + kListBackgroundFile);
    m_pList->SetupColumns();
  }

  m_clockTimer.setInterval(kClockTimerMs);
  connect(&m_clockTimer, &QTimer::timeout, this, [this] { OnClockTick(); });
  m_chooser = [](const QString& current) {
    return QFileDialog::getExistingDirectory(nullptr, QString::fromLatin1(kOutputFolderTitle), current);
  };
  // This default serves the controller's own commands. The list receives an opener only through
  // SetUrlOpener.
  m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

  const std::pair<int, void (CRecordController::*)()> commands[] = {
      {kIdRecord, &CRecordController::OnRecord},      {kIdStop, &CRecordController::OnStop},
      {kIdSnap, &CRecordController::OnSnapshot},      {kIdBrowse, &CRecordController::OnBrowse},
      {kIdOpenFolder, &CRecordController::OnOpenFolder}, {kIdHome, &CRecordController::OnHomePage}};
  for (const auto& [id, handler] : commands) {
    // A command whose button the window lacks is skipped; its method can still be called directly.
    if (auto* button = qobject_cast<QAbstractButton*>(m_parts.control(id))) {
      connect(button, &QAbstractButton::clicked, this, handler);
    }
  }
}

// The studio is used here, so it must still exist when the controller is destroyed.
CRecordController::~CRecordController() { Shutdown(); }

void CRecordController::SetUrlOpener(UrlOpener opener) {
  // Copied first and moved second, because the controller and the list each need their own opener.
  m_opener = opener;
  if (m_pList != nullptr) m_pList->SetUrlOpener(std::move(opener));
}

int CRecordController::GetRecordState() const {
  return IsRecording() ? kRecordStateRecording : kRecordStateIdle;
}

QString CRecordController::OutputFolder() const { return m_pFolder != nullptr ? m_pFolder->text() : QString(); }

void CRecordController::OnRecord() {
  if (IsRecording()) return;
  std::string error;
  // On failure nothing has changed yet: the clock, timer and status stay idle and the user just
  // sees the error.
  if (!m_parts.studio->Record(OutputFolder().toStdString(), std::time(nullptr), &error)) {
    ShowMessage(m_parts.window, QString::fromStdString(error));
    return;
  }
  m_strClock = QString::fromStdString(m_parts.studio->GetRecordingClockText());
  // Reset before ShowRecordingStatus, or the note about repeated pictures from the last recording
  // would show again.
  m_bPicturesRepeated = false;
  ShowClock();
  m_clockTimer.start();
  ShowRecordingStatus();
  emit RecordingChanged(true);
}

void CRecordController::ShowRecordingStatus() {
  // The status is rebuilt whole from the present facts, so both notes can stand together and
  // calling this again adds nothing twice.
  if (!m_parts.setStatus) return;
  QString status = QString::fromLatin1(kRecordingStatus);
  // A recording without sound says why, once at Record and again if the device fails later.
  const std::string problem = m_parts.studio->GetSoundProblem();
  if (!problem.empty()) status += QStringLiteral(" (no sound: %1)").arg(QString::fromStdString(problem));
  if (m_bPicturesRepeated) status += QStringLiteral(" (pictures repeated: this computer cannot encode them in time)");
  m_parts.setStatus(status);
}

void CRecordController::OnPicturesRepeated() {
  // Later reports during the same recording are dropped; OnRecord clears the flag for the next
  // one.
  if (!IsRecording() || m_bPicturesRepeated) return;
  m_bPicturesRepeated = true;
  ShowRecordingStatus();
}

void CRecordController::OnStop() {
  if (!IsRecording()) return;
  EndRecording(QString());
}

// Brings the clock, list, status and listeners up to date before any message appears. At most one
// message is shown: the caller's text goes first, then the notice of a lost file, then that of an
// incomplete one.
void CRecordController::EndRecording(const QString& message) {
  m_clockTimer.stop();  // the clock keeps its last text
  const RecordingResult result = m_parts.studio->StopRecording();
  // Without a duration in the result, the last text shown stays.
  m_strClock = QString::fromStdString(result.duration.empty() ? m_strClock.toStdString() : result.duration);
  ShowClock();
  // A file whose folder was removed while it ran is not listed; the user is told instead.
  if (m_pList != nullptr && !result.lost) {
    m_pList->AddRecordedFile(QString::fromStdString(result.name), QString::fromStdString(result.path),
                             QString::fromStdString(result.duration));
  }
  if (m_parts.setStatus) m_parts.setStatus(QString::fromLatin1(kStoppedStatus));
  emit RecordingChanged(false);
  if (!message.isEmpty()) {
    ShowMessage(m_parts.window, message);
  } else if (result.lost) {
    ShowMessage(m_parts.window, QString::fromStdString(result.message));
  } else if (result.failed) {
    // Stop came before the failure's news.
    ShowMessage(m_parts.window, QStringLiteral("The recording \"%1\" could not be written completely. What was "
                                               "recorded until then is kept.")
                                    .arg(QString::fromStdString(result.path)));
  }
}

void CRecordController::Shutdown() {
  m_clockTimer.stop();
  // Called even when nothing records, and again by the destructor after an explicit Shutdown, so
  // StopRecording has to accept having nothing to stop.
  m_parts.studio->StopRecording();
}

void CRecordController::OnClockTick() {
  if (!IsRecording()) return;
  const QString clock = QString::fromStdString(m_parts.studio->GetRecordingClockText());
  // The timer fires about four times a second while the text changes once, so most ticks end here
  // without touching the label.
  if (clock == m_strClock) return;
  m_strClock = clock;
  ShowClock();
}

void CRecordController::ShowClock() {
  if (m_pClock != nullptr) m_pClock->setText(m_strClock);
}

void CRecordController::OnSnapshot() {
  cv::Mat picture;
  // No output picture to copy: the command ends without a message.
  if (!m_parts.studio->CopyOutputImage(picture)) return;
  // A name never taken before, in the folder (made again when it has gone).
  const SnapshotResult result =
      SaveSnapshot(OutputFolder().toStdString(), picture, std::time(nullptr), m_snapshotFormat);
  if (!result.saved) {
    ShowMessage(m_parts.window, QString::fromStdString(result.error));
  } else {
    emit SnapshotSaved(QString::fromStdString(result.path));
  }
}

void CRecordController::OnBrowse() {
  // An answer of fewer than two characters counts as no choice, so an empty string, and also "/"
  // alone, keeps the present folder.
  const QString chosen = m_chooser(OutputFolder());
  // Written back also when the chooser was cancelled.
  SetOutputFolder(chosen.size() > 1 ? chosen : OutputFolder());
}

void CRecordController::SetOutputFolder(const QString& folder) {
  if (m_pFolder != nullptr && folder.size() > 1) m_pFolder->setText(folder);
  // What is saved is read back from the field, not taken from the argument. A folder that was too
  // short to be accepted therefore saves the field's present text again.
  if (!WriteOutputFolder(m_parts.exeDir.toStdString(), OutputFolder().toStdString())) {
    ShowMessage(m_parts.window, QStringLiteral("The output folder cannot be saved in the settings file \"%1\".")
                                    .arg(QString::fromStdString(SettingsFilePath(m_parts.exeDir.toStdString()))));
  }
}

void CRecordController::OnOpenFolder() {
  const QString folder = OutputFolder();
  if (!m_opener(QUrl::fromLocalFile(folder))) {
    ShowMessage(m_parts.window, QStringLiteral("The output folder \"%1\" cannot be opened.").arg(folder));
  }
}

void CRecordController::OnHomePage() { m_opener(QUrl(QStringLiteral(VIDORRA_HOME_PAGE))); }

void CRecordController::OnRecordingFailed(const QString& reason) {
  // The failure may be reported after the user has already stopped; EndRecording must not run
  // twice and list the file again.
  if (!IsRecording()) return;
  // Copied before EndRecording stops the recording it is read from.
  const QString path = QString::fromStdString(GetRecording().GetPath());
  EndRecording(QStringLiteral("The recording stopped: \"%1\" cannot be written any further (%2). What was "
                              "recorded until then is kept.")
                   .arg(path, reason));
}

}  // namespace vidorra
