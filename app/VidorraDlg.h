#pragma once
// CVidorraDlg: the main window, a view of the studio. It lays out the skinned controls,
// forwards the user's commands to the studio (which owns the camera, the effects, the frame
// thread, the recording and the shared camera, and keeps its own clock) and shows the studio's
// news. Initialize builds the controls and starts the studio; OnExitCommand shuts the studio
// down (waiting a bounded time) and ends the window.
//
// Threads: everything here runs on the GUI thread except the IStudioEvents calls, which come
// on the studio's threads and only queue a call back onto the GUI thread.

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "skin/SkinBitmap.h"
#include "skin/SkinWindow.h"
#include "capture/WebcamList.h"
#include "studio/Studio.h"
#include "studio/StudioEvents.h"

class QMenu;
class QSystemTrayIcon;

namespace vidorra {

class CEffectManager;
class CEffectsController;
class CHoverButton;
class CPaintController;
class CPreviewMouseEditor;
class CPreviewWidget;
class CShareCamera;
class CRecordController;
class CWindowLook;
class CSettingsDialog;

// The program's name and version (the project's version, given by the build).
inline constexpr const char* kWindowTitle = "Vidorra " VIDORRA_VERSION;
inline constexpr const char* kReadyStatus = "Ready.";
inline constexpr int kRecordStateIdle = 1000;
inline constexpr int kRecordStateRecording = 1001;
// The longest shutdown waits for the studio's threads (51 waits of 100 ms).
inline constexpr int kFrameThreadExitWaitMs = 5100;
// Shown while a camera is being opened.
inline constexpr const char* kOpeningCameraStatus = "Opening the webcam...";

class CVidorraDlg : public QDialog, public IStudioEvents {
  Q_OBJECT

 public:
  // exeDir: the folder the program's files are found in (the executable's folder).
  explicit CVidorraDlg(const QString& exeDir, QWidget* parent = nullptr);
  // Stops and joins a frame thread that is still running.
  ~CVidorraDlg() override;

  // The start-up sequence: folders and skin, settings, the studio (effects, frame thread,
  // clock, shared camera), then the first camera, which opens in the background: the status
  // says so meanwhile, and a camera that cannot be opened shows its message when it fails.
  void Initialize();
  // Shutdown (close button, tray "Quit", a close request from the window system): ends a
  // recording, shuts the studio down waiting at most kFrameThreadExitWaitMs for its threads,
  // then ends the window (finished() follows from the event loop). Later calls do nothing.
  void OnExitCommand();
  bool IsShuttingDown() const { return m_bClosing; }
  // Whether the studio's threads have ended (true before start-up and after a clean shutdown).
  bool IsFrameThreadDone() const;
  // Frame-thread passes so far (0 before start-up).
  uint64_t GetFramePassCount() const;

  // Replaces how cameras are made (tests); before Initialize.
  void SetCameraSourceFactory(CameraSourceFactory factory) { m_makeCameraSource = std::move(factory); }
  // Replaces how V4L2 devices are reached (tests: emulated cameras); borrowed; before Initialize.
  void SetV4l2Calls(IV4l2Calls* calls) { m_pV4l2Calls = calls; }

  // Webcam choice.
  void RefreshWebcamList();
  // Asks the studio to open the camera at deviceIndex (fallbackIdentity: the camera to open
  // again should it fail); the window keeps answering meanwhile.
  void OpenWebcam(int deviceIndex, const std::string& fallbackIdentity = {});
  // From OpenWebcam until the studio's answer has been shown.
  bool IsOpeningCamera() const { return m_nOpenRequests > 0; }
  // The webcam button: rebuild the list, let the user choose, open the choice or else reopen
  // the camera that was open before (found by its identity, as devices may have come or gone).
  void OnWebcamSource();
  // The open camera was lost for good (GUI thread): says so in the status and offers the
  // camera list again; the preview keeps the last picture.
  void OnWebcamLost(const QString& reason);
  const std::vector<SWebcamEntry>& GetWebcamList() const { return m_webcams; }
  int GetCurrentWebcam() const;
  cv::Size GetFrameSize() const;

  // The running program without its window (null before Initialize).
  CStudio* GetStudio() const { return m_pStudio.get(); }
  // A copy of the output image (the camera's frame size; the picture without the selection
  // frame). Any thread.
  bool CopyOutputImage(cv::Mat& out) const { return m_pStudio && m_pStudio->CopyOutputImage(out); }

  // Controls by id (null for an unknown id).
  QWidget* GetControl(int id) const { return m_controls.value(id, nullptr); }
  CPreviewWidget* GetPreview() const { return m_pPreview; }
  CEffectManager* GetEffectManager() const { return m_pStudio ? &m_pStudio->GetEffectManager() : nullptr; }
  CShareCamera* GetShareCamera() const { return m_pShareCamera.get(); }
  CRecordController* GetRecordController() const { return m_pRecordController.get(); }
  // The settings window (tray menu, right-click menu, Ctrl+,): made on first use, then shown
  // again and raised. Null before the first use.
  void OpenSettings();
  CSettingsDialog* GetSettingsDialog() const { return m_pSettings.get(); }
  const QString& GetStatusText() const { return m_strStatus; }
  void SetStatusText(const QString& status);
  const QString& GetTitleText() const { return m_strTitle; }
  // The output folder (the hidden edit's text).
  QString GetOutputFolder() const;
  const QString& GetSkinDir() const { return m_strSkinDir; }
  const QString& GetExeDir() const { return m_strExeDir; }
  // Command controllers (null before Initialize).
  CEffectsController* GetEffectsController() const { return m_pEffectsController.get(); }
  CPaintController* GetPaintController() const { return m_pPaintController.get(); }
  CPreviewMouseEditor* GetMouseEditor() const { return m_pMouseEditor.get(); }
  // Style, keyboard, accessibility and capture feedback (null before Initialize).
  CWindowLook* GetLook() const { return m_pLook.get(); }

  // IStudioEvents (the studio's threads): each queued onto the GUI thread.
  void OnCameraOpened(int deviceIndex, cv::Size frameSize) override;
  void OnCameraOpenFailed(int deviceIndex, std::string message) override;
  void OnCameraLost(std::string reason) override;
  void OnEffectFinished(std::string effectName) override;
  void OnEffectSelectionChanged() override;
  void OnRecordingFailed(std::string reason) override;
  void OnPicturesRepeated() override;
  void OnSoundProblem(std::string problem) override;
  void OnSharingChanged(bool sharing, std::string problem) override;

 signals:
  // GUI thread.
  void EffectFinished(const QString& effectName);
  void EffectSelectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void LayoutSkin();
  QWidget* CreateControl(int id, int kind, const char* text, const char* skinBase, const char* tooltip);
  void SetButtonSkin(CHoverButton* button, const QString& base);
  void ConnectCommands();
  // An open request was answered (GUI thread): the status goes back, sharing may begin.
  void OnCameraAnswered();
  // Tray.
  void OnTrayCommand();
  void OnShowWindow();
  void ShowAboutBox();

  // Folders.
  QString m_strExeDir;
  QString m_strEffectsDir;
  QString m_strEffectsBmpsDir;
  QString m_strSkinDir;
  // Look.
  CSkinBitmap m_hBackground;  // with its @2x companion
  QIcon m_hIcon;
  QString m_strTitle;
  QFont m_titleFont;
  QFont m_statusFont;
  QHash<int, QWidget*> m_controls;
  CPreviewWidget* m_pPreview = nullptr;
  // Status and recording clock.
  QString m_strClock;
  QString m_strStatus;
  QRect m_rcStatus;
  // Webcam list (GUI thread) and the open requests whose answer has not been shown.
  std::vector<SWebcamEntry> m_webcams;
  int m_nOpenRequests = 0;
  CameraSourceFactory m_makeCameraSource;
  IV4l2Calls* m_pV4l2Calls = nullptr;
  bool m_bShareAfterCamera = false;  // sharing starts once the first camera has answered
  QString m_strStatusBeforeOpening;  // shown again once the camera answered
  // The studio: every engine object of the run. Declared before what borrows from it.
  std::unique_ptr<CStudio> m_pStudio;
  // Command controllers: they borrow the manager and the controls, and go before them.
  std::unique_ptr<CEffectsController> m_pEffectsController;
  std::unique_ptr<CPaintController> m_pPaintController;
  std::unique_ptr<CPreviewMouseEditor> m_pMouseEditor;
  // "Share as camera": the menu entries over the studio's shared camera.
  std::unique_ptr<CShareCamera> m_pShareCamera;
  // Tray icon, made on first use.
  QSystemTrayIcon* m_pTrayIcon = nullptr;
  QMenu* m_pTrayMenu = nullptr;
  bool m_bClosing = false;
  // Record, stop, snapshot and the output folder; declared last: goes first.
  std::unique_ptr<CRecordController> m_pRecordController;
  // Borrows the controls and the controllers, so it goes before them.
  std::unique_ptr<CWindowLook> m_pLook;
  // Borrows the studio, the preview and the controllers: goes first.
  std::unique_ptr<CSettingsDialog> m_pSettings;
};

}  // namespace vidorra
