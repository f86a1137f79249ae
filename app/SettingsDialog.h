#pragma once
// CSettingsDialog: the settings window, reached from the tray menu, the window's right-click
// menu and Ctrl+,. Every choice is applied at once where the running program can take it and
// kept in Vidorra.ini: the mirror of the preview, the camera size (the camera is opened again
// at a size it offers), the recording and snapshot formats, the microphone (with a level meter
// that listens while the window is open), the output folder, the face finder, sharing as a
// camera, the snapshot countdown and the effect category shown at start (next start).
// ApplyKeptChoices gives a starting window the kept choices the studio does not read itself.
// GUI thread.

#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "settings/StudioChoices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vidorra {

class CCaptureFeedback;
class CCategoryListBox;
class CMicrophoneLevel;
class CPreviewWidget;
class CRecordController;
class CShareCamera;
class CStudio;

// What the window changes; all borrowed, the optional ones may be null.
struct SettingsDialogParts {
  QString exeDir;                          // where Vidorra.ini is found
  CStudio* studio = nullptr;               // camera size, format, microphone, face finder
  CPreviewWidget* preview = nullptr;       // the mirror
  CRecordController* record = nullptr;     // output folder, snapshot format
  CShareCamera* share = nullptr;           // optional
  CCaptureFeedback* feedback = nullptr;    // optional: the countdown
};

// The window's title and the entry that opens it in the menus.
inline constexpr const char* kSettingsTitle = "Vidorra settings";
inline constexpr const char* kSettingsMenuText = "Settings...";
inline constexpr const char* kSettingsKeys = "Ctrl+,";

// Gives the window the kept mirror, snapshot format and start category (categories may be null).
void ApplyKeptChoices(const SettingsDialogParts& parts, CCategoryListBox* categories);

class CSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CSettingsDialog(SettingsDialogParts parts, QWidget* parent = nullptr);
  ~CSettingsDialog() override;

  using FolderChooser = std::function<QString(const QString& current)>;
  // Tests replace the folder chooser.
  void SetFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }

  // The controls, for tests.
  QCheckBox* GetMirrorBox() const { return m_pMirror; }
  QComboBox* GetCameraSizeBox() const { return m_pCameraSize; }
  QComboBox* GetFormatBox() const { return m_pFormat; }
  QComboBox* GetSnapshotFormatBox() const { return m_pSnapshotFormat; }
  QComboBox* GetMicrophoneBox() const { return m_pMicrophone; }
  QProgressBar* GetLevelMeter() const { return m_pLevel; }
  QLabel* GetLevelProblem() const { return m_pLevelProblem; }
  QLineEdit* GetFolderField() const { return m_pFolder; }
  QPushButton* GetFolderButton() const { return m_pChooseFolder; }
  QComboBox* GetFaceFinderBox() const { return m_pFaceFinder; }
  QCheckBox* GetShareBox() const { return m_pShare; }
  QCheckBox* GetCountdownBox() const { return m_pCountdown; }
  QComboBox* GetStartCategoryBox() const { return m_pStartCategory; }

  // The camera sizes offered again (after the camera changed).
  void RefreshCameraSizes();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  // Keeps m_choices in the settings file; a message when it cannot.
  void Keep();
  void ListenToMicrophone();
  // Gives the microphone's problem the height its lines need at the meter's width. A window
  // takes no height-for-width from its layout, so without this the row would keep one line's
  // height and the wrapped lines would be cut and drawn over the meter.
  void FitLevelProblem();
  void OnChooseFolder();

  SettingsDialogParts m_parts;
  SStudioChoices m_choices;
  FolderChooser m_chooser;
  std::unique_ptr<CMicrophoneLevel> m_pMeter;
  QTimer m_meterTimer;  // shows the meter's level
  QCheckBox* m_pMirror = nullptr;
  QComboBox* m_pCameraSize = nullptr;
  QComboBox* m_pFormat = nullptr;
  QComboBox* m_pSnapshotFormat = nullptr;
  QComboBox* m_pMicrophone = nullptr;
  QProgressBar* m_pLevel = nullptr;
  QLabel* m_pLevelProblem = nullptr;
  QLineEdit* m_pFolder = nullptr;
  QPushButton* m_pChooseFolder = nullptr;
  QComboBox* m_pFaceFinder = nullptr;
  QCheckBox* m_pShare = nullptr;
  QCheckBox* m_pCountdown = nullptr;
  QComboBox* m_pStartCategory = nullptr;
  bool m_bFilling = false;  // controls being filled: their signals change nothing
};

}  // namespace vidorra
