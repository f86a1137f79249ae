#pragma once
// CVidorraDlg: the main window. It owns every long-lived object of a run: the camera (in its
// slot), the effect manager, the output image, the frame thread and its events, the webcam
// list and the skinned controls. Initialize builds them in start-up order and starts the
// frame thread; OnExitCommand stops the threads (waiting a bounded time) and ends the window.
//
// Threads: everything here runs on the GUI thread except the IEffectEvents calls, which the
// frame thread makes and which only queue a call back onto the GUI thread.

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "skin/SkinBitmap.h"
#include "skin/SkinWindow.h"
#include "capture/WebcamList.h"
#include "effects/EffectClock.h"
#include "effects/EffectEvents.h"
#include "pipeline/AutoResetEvent.h"
#include "pipeline/CameraSlot.h"
#include "pipeline/LockedImage.h"

class QMenu;
class QSystemTrayIcon;

namespace vidorra {

class CEffectManager;
class CEffectsController;
class CFrameThread;
class CHoverButton;
class CPaintController;
class CPreviewMouseEditor;
class CPreviewWidget;
class CShareCamera;
class CRecordController;
class CWindowLook;

// The program's name and version (the project's version, given by the build).
inline constexpr const char* kWindowTitle = "Vidorra " VIDORRA_VERSION;
inline constexpr const char* kReadyStatus = "Ready.";
inline constexpr int kRecordStateIdle = 1000;
inline constexpr int kRecordStateRecording = 1001;
// Frame clock and encoder clock periods.
inline constexpr int kFrameTimerMs = 50;
inline constexpr int kPaceTimerMs = 10;
// The longest shutdown waits for the frame thread (51 waits of 100 ms).
inline constexpr int kFrameThreadExitWaitMs = 5100;

class CVidorraDlg : public QDialog, public IEffectEvents {
  Q_OBJECT

 public:
  // exeDir: the folder the program's files are found in (the executable's folder).
  explicit CVidorraDlg(const QString& exeDir, QWidget* parent = nullptr);
  // Stops and joins a frame thread that is still running.
  ~CVidorraDlg() override;

  // The start-up sequence: folders and skin, settings, webcam, effect manager, timers and the
  // frame thread. A camera that cannot be opened shows its message and start-up goes on.
  void Initialize();
  // Shutdown (close button, tray "Quit", a close request from the window system): stops the
  // timers and threads, waits for the frame thread at most kFrameThreadExitWaitMs, then ends
  // the window (finished() follows from the event loop). Later calls do nothing.
  void OnExitCommand();
  bool IsShuttingDown() const { return m_bClosing; }
  bool IsFrameThreadDone() const;
  // Frame-thread passes so far (0 before start-up).
  uint64_t GetFramePassCount() const;

  // Webcam choice.
  void RefreshWebcamList();
  // Replaces the camera by a new one opened on deviceIndex; on failure shows why and keeps
  // the failed camera (so frames appear should it recover) and false.
  bool OpenWebcam(int deviceIndex);
  // The webcam button: rebuild the list, let the user choose, open the choice or else reopen
  // the camera that was open before (found by its identity, as devices may have come or gone).
  void OnWebcamSource();
  // The open camera was lost for good (GUI thread): says so in the status and offers the
  // camera list again; the preview keeps the last picture.
  void OnWebcamLost(const QString& reason);
  const std::vector<SWebcamEntry>& GetWebcamList() const { return m_webcams; }
  int GetCurrentWebcam() const { return m_nCurrentWebcam; }
  cv::Size GetFrameSize() const { return {m_nFrameWidth, m_nFrameHeight}; }

  // A copy of the output image (the camera's frame size; the picture without the selection
  // frame). Any thread.
  bool CopyOutputImage(cv::Mat& out) const { return m_outputImage.CopyTo(out); }

  // Controls by id (null for an unknown id).
  QWidget* GetControl(int id) const { return m_controls.value(id, nullptr); }
  CPreviewWidget* GetPreview() const { return m_pPreview; }
  CEffectManager* GetEffectManager() const { return m_pEffectManager.get(); }
  CShareCamera* GetShareCamera() const { return m_pShareCamera.get(); }
  CRecordController* GetRecordController() const { return m_pRecordController.get(); }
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

  // IEffectEvents (frame thread): queued onto the GUI thread as the signals below.
  void OnEffectFinished(std::string effectName) override;
  void OnEffectSelectionChanged() override;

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
  // Webcam list and frame size (GUI thread).
  std::vector<SWebcamEntry> m_webcams;
  int m_nCurrentWebcam = -1;
  std::string m_strCurrentWebcamIdentity;  // of m_nCurrentWebcam, which moves on hot-plug
  int m_nFrameWidth = 0;
  int m_nFrameHeight = 0;
  // Shared with the frame thread; each guards itself.
  CCameraSlot m_cameraSlot;
  CLockedImage m_outputImage;
  CAutoResetEvent m_hFrameEvent;
  CAutoResetEvent m_hPaceEvent;
  CSteadyClock m_clock;
  std::unique_ptr<CEffectManager> m_pEffectManager;
  // Command controllers: they borrow the manager and the controls, and go before them.
  std::unique_ptr<CEffectsController> m_pEffectsController;
  std::unique_ptr<CPaintController> m_pPaintController;
  std::unique_ptr<CPreviewMouseEditor> m_pMouseEditor;
  // "Share as camera": reads m_outputImage on its own thread, so it is declared after it.
  std::unique_ptr<CShareCamera> m_pShareCamera;
  // Timers 1 (frame clock) and 4 (encoder clock).
  QTimer m_frameTimer;
  QTimer m_paceTimer;
  // Tray icon, made on first use.
  QSystemTrayIcon* m_pTrayIcon = nullptr;
  QMenu* m_pTrayMenu = nullptr;
  bool m_bClosing = false;
  // Record, stop, snapshot and the output folder; stopped before what it borrows goes.
  std::unique_ptr<CRecordController> m_pRecordController;
  // Borrows the controls and the controllers, so it goes before them.
  std::unique_ptr<CWindowLook> m_pLook;
  // Declared last: destroyed first, before anything the thread uses.
  std::unique_ptr<CFrameThread> m_pFrameThread;
};

}  // namespace vidorra
