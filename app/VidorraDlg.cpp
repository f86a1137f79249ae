/*
 * Builds the main window from a layout table, starts the studio and hands both to the controllers
 * that carry out the user's commands. Commands go down as direct calls on the GUI thread. The
 * studio's answers come back through the IStudioEvents overrides, which queue a lambda onto the
 * window, so they run from the event loop. Opening a camera is a pair of steps: OpenWebcam counts
 * the request and keeps the old status, and OnCameraAnswered counts it off and puts the status
 * back. Initialize has to come first, as it makes the controls and the studio. Once OnExitCommand
 * has set m_bClosing, new camera requests and the settings window are refused.
 */
#include "app/VidorraDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPainter>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

#include "app/AboutDlg.h"
#include "app/EffectsController.h"
#include "app/PaintController.h"
#include "app/PreviewMouseEditor.h"
#include "app/RecordController.h"
#include "app/SettingsDialog.h"
#include "app/ShareCamera.h"
#include "app/TrayClicks.h"
#include "app/WindowLook.h"
#include "skin/HoverButton.h"
#include "browser/CategoryListBox.h"
#include "browser/CustomTableControl.h"
#include "browser/ThumbNailControl.h"
#include "skin/MessageBox.h"
#include "settings/Settings.h"
#include "skin/SkinLayout.h"
#include "skin/SkinStyle.h"
#include "capture/WebcamCapture.h"
#include "capture/ui/WebcamSelectDlg.h"
#include "diag/StartupTimeline.h"
#include "effects/manager/EffectManager.h"
#include "pipeline/ui/PreviewWidget.h"
#include "studio/SharedCamera.h"

namespace vidorra {
namespace {

// Calls back whenever the watched window is shown, hidden, minimised or restored.
class CVisibilityWatch : public QObject {
 public:
  CVisibilityWatch(QObject* parent, std::function<void()> changed) : QObject(parent), m_changed(std::move(changed)) {}
  // The callback gets no event and has to ask the window for its state. Returning false passes the
  // event on, so the window still handles its own showing and hiding.
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange) m_changed();
    return false;
  }

 private:
  std::function<void()> m_changed;
};

const QColor kSkinTextColour(240, 240, 240);
// Behind the title and status when the background bitmap is missing, so they stay legible.
const QColor kBareBackground(33, 38, 46);

QIcon LoadProgramIcon(const QString& exeDir) {
  // A QIcon made from a file name is not null even when the file is missing, so the list of sizes
  // is what tells whether a picture was really read.
  QIcon icon(exeDir + "/" + kProgramIconFile);
  if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
  // Without the icon file: a plain lens, since the tray needs some icon.
  QPixmap pixmap(32, 32);
  // A new QPixmap holds undefined pixels. Without this fill the corners around the drawn shape
  // could show garbage.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(58, 72, 92));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(2, 6, 28, 22, 4, 4);
  painter.setBrush(QColor(240, 240, 240));
  // Centre (16, 17) with radius 8 spans 8 to 24 across and 9 to 25 down, inside the body drawn
  // from (2, 6) with size 28 by 22.
  painter.drawEllipse(QPoint(16, 17), 8, 8);
  return QIcon(pixmap);
}

}  // namespace

// Makes no controls and no studio yet; that is left to Initialize. Slashes at the end of the
// folder are cut because paths are later built as folder + "/" + name: "/opt/app//" becomes
// "/opt/app", while a lone "/" is kept by the size check.
CVidorraDlg::CVidorraDlg(const QString& exeDir, QWidget* parent)
    : QDialog(parent), m_strExeDir(exeDir) {
  while (m_strExeDir.size() > 1 && m_strExeDir.endsWith('/')) m_strExeDir.chop(1);
  m_hIcon = LoadProgramIcon(m_strExeDir);
  // Only a drag from the title band moves the window: a press on the bare parts of the
  // controls below (the effect grid's empty cells) is no handle.
  new CWindowMover(this, [](QPoint point) { return point.y() < kTitleBandBottom; });
}

// This body runs before QWidget's destructor deletes the child widgets, so the preview and the
// other controls still exist while the controllers and the studio go. Calls still queued for this
// window are dropped by Qt when the object dies.
CVidorraDlg::~CVidorraDlg() {
  m_pLook.reset();  // it borrows the controllers below
  m_pRecordController.reset();  // before the studio it records from
  m_pShareCamera.reset();
  m_pMouseEditor.reset();
  m_pPaintController.reset();
  m_pEffectsController.reset();
  m_pStudio.reset();  // stops and joins its threads before the preview goes
  // The icon goes before the menu because QSystemTrayIcon only borrows its context menu. Both are
  // null if the tray was never used, and deleting null does nothing.
  delete m_pTrayIcon;
  delete m_pTrayMenu;
}

// The order matters: the folders are needed to load the skin, LayoutSkin makes the preview the
// studio is given, and the controllers are built on the studio and the controls. The camera
// factory and the V4L2 calls are read once here, so setting them later has no effect on the
// running studio.
void CVidorraDlg::Initialize() {
  ApplySkinStyle();
  setWindowIcon(m_hIcon);
  QApplication::setWindowIcon(m_hIcon);

  m_strEffectsDir = m_strExeDir + "/Effects/";
  m_strEffectsBmpsDir = m_strExeDir + "/EffectsBmps/";
  // Ends with a slash, so the file names of the skin are simply appended to it.
  m_strSkinDir = m_strExeDir + "/" + kSkinFolderName + "/";
  m_hBackground.Load(m_strSkinDir + kMainBackgroundFile);  // null when missing

  LayoutSkin();
  NoteStartupStep("skin laid out");

  m_strTitle = QString::fromLatin1(kWindowTitle);
  setWindowTitle(m_strTitle);

  StudioOptions options;
  options.exeDir = m_strExeDir.toStdString();
  options.preview = m_pPreview;
  options.makeCameraSource = m_makeCameraSource;
  options.v4l2Calls = m_pV4l2Calls;
  // The window passes itself as the receiver of the studio's events. They may arrive from Start
  // onwards, before the controllers below exist, which is why the handlers are queued and test
  // their pointers.
  m_pStudio = std::make_unique<CStudio>(options, *this);
  m_pStudio->Start();
  // Hidden in the tray or minimised, with no full-screen preview: the studio draws no
  // frames unless it records or another program takes the picture.
  installEventFilter(new CVisibilityWatch(this, [this] {
    // Both pointers are tested because a hide event can still reach this filter during
    // destruction, after the studio has been reset. A hidden window with a full-screen preview
    // still counts as shown.
    if (m_pStudio && m_pPreview) {
      m_pStudio->SetPreviewShown((isVisible() && !isMinimized()) || m_pPreview->IsFullScreen());
    }
  }));
  NoteStartupStep("studio started");

  m_pEffectsController = std::make_unique<CEffectsController>(*this);
  NoteStartupStep("effect browser made");
  m_pPaintController = std::make_unique<CPaintController>(*this);
  m_pMouseEditor = std::make_unique<CPreviewMouseEditor>(*this, *m_pPreview, m_pStudio->GetEffectManager());

  // The record controller gets functions for finding controls and setting the status. They capture
  // this window, so the controller must not outlive it; the destructor resets it early.
  RecordControllerParts recordParts;
  recordParts.window = this;
  recordParts.control = [this](int id) { return GetControl(id); };
  recordParts.setStatus = [this](const QString& status) { SetStatusText(status); };
  recordParts.studio = m_pStudio.get();
  recordParts.exeDir = m_strExeDir;
  recordParts.skinDir = m_strSkinDir;
  m_pRecordController = std::make_unique<CRecordController>(recordParts);
  connect(m_pRecordController.get(), &CRecordController::RecordingChanged, m_pEffectsController.get(),
          &CEffectsController::OnRecordingChanged);
  NoteStartupStep("recordings list made");

  m_pShareCamera = std::make_unique<CShareCamera>(m_pStudio->GetSharedCamera());
  connect(m_pShareCamera.get(), &CShareCamera::Problem, this, &CVidorraDlg::SetStatusText);
  connect(m_pShareCamera.get(), &CShareCamera::ProblemGone, this, [this](const QString& problem) {
    // The status is cleared only if it still shows this very problem. A newer message stays. What
    // replaces it depends on whether a recording is running at that moment.
    if (m_strStatus == problem) {
      SetStatusText(m_pRecordController->IsRecording() ? QString::fromLatin1(kRecordingStatus)
                                                       : QString::fromLatin1(kReadyStatus));
    }
  });

  m_pLook = std::make_unique<CWindowLook>(*this);
  // Uses the same structure as OpenSettings, but the shared camera and the capture feedback are
  // passed as null here.
  ApplyKeptChoices(SettingsDialogParts{m_strExeDir, m_pStudio.get(), m_pPreview, m_pRecordController.get(), nullptr,
                                       nullptr},
                   qobject_cast<CCategoryListBox*>(GetControl(kIdCategoryList)));
  auto* settingsKeys = new QShortcut(QKeySequence(QString::fromLatin1(kSettingsKeys)), this);
  connect(settingsKeys, &QShortcut::activated, this, [this] { OpenSettings(); });

  RefreshWebcamList();
  NoteStartupStep("camera list read");
  if (!m_webcams.empty()) {
    // Set before the camera is asked for, because OnCameraAnswered reads it. A failed opening
    // counts as an answer too, so sharing starts either way. The return below keeps StartSharing
    // from being called a second time.
    m_bShareAfterCamera = true;  // once the first camera has answered
    OpenWebcam(m_webcams.front().nDeviceIndex);
    NoteStartupStep("first camera asked for");
    return;
  }
  // Reached only with an empty camera list. No answer will come, so sharing is started directly
  // below. The status has room for one line, so just the first reason is shown; OnWebcamSource
  // lists them all.
  if (const std::vector<std::string> denied = m_pStudio->DescribeInaccessibleCameras(); !denied.empty()) {
    SetStatusText(QString::fromStdString(denied.front()));  // a camera exists, but not for this user
  }
  m_pStudio->StartSharing();
}

// Runs for a success and for a failure. The count never drops below zero, and the old status comes
// back only while the opening text is still shown, so a message set in the meantime survives.
void CVidorraDlg::OnCameraAnswered() {
  if (m_nOpenRequests > 0) --m_nOpenRequests;
  if (m_strStatus == QLatin1String(kOpeningCameraStatus)) SetStatusText(m_strStatusBeforeOpening);
  if (m_bShareAfterCamera && !m_bClosing) {
    m_bShareAfterCamera = false;
    m_pStudio->StartSharing();
  }
}

void CVidorraDlg::LayoutSkin() {
  // Shape: no caption, only the two top corners rounded.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
  // The mask cuts the window to its rounded shape and is computed for the fixed size set at the
  // end of this method. Changing one without the other would clip the window or leave square
  // corners.
  setMask(TopRoundedRegion(kMainWindowWidth, kMainWindowHeight, kMainWindowCorner));
  m_titleFont = ThemeFont(theme::kTitleSize, QFont::DemiBold);
  m_statusFont = ThemeFont(theme::kBodySize);

  // Controls marked as not shown are still created and registered, so GetControl finds them. The
  // output folder's edit serves as storage in this way.
  for (const SkinControl& control : kMainWindowLayout) {
    QWidget* widget = CreateControl(control.id, static_cast<int>(control.kind), control.text,
                                    control.skinBase, control.tooltip);
    widget->setGeometry(control.x, control.y, control.width, control.height);
    widget->setHidden(!control.shown);
  }
  ConnectCommands();

  m_strClock = QStringLiteral("00:00:00");
  // This cast and the one for the folder below are unchecked: the layout table has to hold
  // kIdClock as a label and kIdOutputFolder as an edit.
  auto* clock = static_cast<QLabel*>(GetControl(kIdClock));
  clock->setText(m_strClock);

  auto* folder = static_cast<QLineEdit*>(GetControl(kIdOutputFolder));
  folder->setText(QString::fromStdString(DefaultOutputFolder()));
  std::string refused;
  folder->setText(QString::fromStdString(ReadOutputFolder(m_strExeDir.toStdString(), &refused)));
  // A setting that is no local folder (an address, a relative path) was replaced: said once.
  if (!refused.empty()) QTimer::singleShot(0, this, [text = QString::fromStdString(refused)] { ShowMessage(nullptr, text); });

  // Wide enough for a status with a reason, up to the hints at the right of the band.
  m_rcStatus = QRect(QPoint(20, 650), QPoint(559, 679));
  m_strStatus = QString::fromLatin1(kReadyStatus);

  move(0, 0);
  setFixedSize(kMainWindowWidth, kMainWindowHeight);
  update();
}

// Turns one table entry into a child widget and registers it under its id. A new ControlKind needs
// its own case, because the widget is used without a null test after the switch.
QWidget* CVidorraDlg::CreateControl(int id, int kind, const char* text, const char* skinBase,
                                    const char* tooltip) {
  QWidget* widget = nullptr;
  switch (static_cast<ControlKind>(kind)) {
    case ControlKind::kButton: {
      auto* button = new CHoverButton(this);
      button->setText(QString::fromLatin1(text));
      if (skinBase != nullptr) SetButtonSkin(button, QString::fromLatin1(skinBase));
      if (tooltip != nullptr) button->SetTooltipText(QString::fromLatin1(tooltip), true);
      widget = button;
      break;
    }
    case ControlKind::kPreview:
      // Initialize dereferences m_pPreview, so the table must have a preview entry. With two of
      // them, the later one would be the one the studio draws to.
      m_pPreview = new CPreviewWidget(this);
      widget = m_pPreview;
      break;
    case ControlKind::kEdit:
      widget = new QLineEdit(this);
      break;
    case ControlKind::kLabel:
      widget = new QLabel(this);
      break;
    case ControlKind::kCategoryList:
      widget = new CCategoryListBox(this);
      break;
    case ControlKind::kThumbnailStrip:
      widget = new CThumbNailControl(this);
      break;
    case ControlKind::kEffectTable:
      widget = new CCustomTableControl(this);
      break;
    case ControlKind::kFileList: {
      // The recorded-files list fills this area.
      auto* frame = new QFrame(this);
      frame->setFrameShape(QFrame::NoFrame);
      widget = frame;
      break;
    }
  }
  // The id is kept in three places: the object name (id 7 gives "control7"), a property and the
  // lookup table.
  widget->setObjectName(QStringLiteral("control%1").arg(id));
  widget->setAccessibleName(QString::fromLatin1(text));
  widget->setProperty("controlId", id);
  // Inserting an id that is already present replaces the entry, so ids must be unique for
  // GetControl to reach each control.
  m_controls.insert(id, widget);
  return widget;
}

// The three file names are the skin folder, the base name and one suffix each, handed over in the
// order of kSkinStateSuffixes.
void CVidorraDlg::SetButtonSkin(CHoverButton* button, const QString& base) {
  button->SetSkinBitmaps(m_strSkinDir + base + kSkinStateSuffixes[0],
                         m_strSkinDir + base + kSkinStateSuffixes[1],
                         m_strSkinDir + base + kSkinStateSuffixes[2]);
}

void CVidorraDlg::ConnectCommands() {
  // The cast is unchecked, so an id passed here must belong to a button entry. Passing this as the
  // context ends the connection when the window goes.
  auto onClick = [this](int id, auto handler) {
    connect(static_cast<CHoverButton*>(GetControl(id)), &QAbstractButton::clicked, this, handler);
  };
  onClick(kIdWebcamSource, [this] { OnWebcamSource(); });
  onClick(kIdTray, [this] { OnTrayCommand(); });
  onClick(kIdMinimize, [this] { showMinimized(); });
  onClick(kIdClose, [this] { OnExitCommand(); });
}

// Stores the text and asks for a repaint of the status band alone; paintEvent draws it later. To
// be called on the GUI thread, as the studio's events do by queueing.
void CVidorraDlg::SetStatusText(const QString& status) {
  m_strStatus = status;
  update(m_rcStatus);
}

// Empty before Initialize, when the edit does not exist yet.
QString CVidorraDlg::GetOutputFolder() const {
  const auto* folder = static_cast<const QLineEdit*>(GetControl(kIdOutputFolder));
  return folder != nullptr ? folder->text() : QString();
}

bool CVidorraDlg::IsFrameThreadDone() const { return !m_pStudio || m_pStudio->AreThreadsDone(); }

uint64_t CVidorraDlg::GetFramePassCount() const { return m_pStudio ? m_pStudio->GetFramePassCount() : 0; }

// ---- Webcam ----

void CVidorraDlg::RefreshWebcamList() { m_webcams = m_pStudio ? m_pStudio->ListCameras() : std::vector<SWebcamEntry>(); }

int CVidorraDlg::GetCurrentWebcam() const { return m_pStudio ? m_pStudio->GetCurrentCamera() : -1; }

// Before the studio exists the default size is given, so callers never get an empty one from here
// for that reason.
cv::Size CVidorraDlg::GetFrameSize() const {
  return m_pStudio ? m_pStudio->GetFrameSize() : cv::Size(kStudioDefaultWidth, kStudioDefaultHeight);
}

// Each call that gets past the first line expects one answer, OnCameraOpened or
// OnCameraOpenFailed; until it is shown IsOpeningCamera stays true.
void CVidorraDlg::OpenWebcam(int deviceIndex, const std::string& fallbackIdentity) {
  if (!m_pStudio || m_bClosing) return;
  ++m_nOpenRequests;
  // Two requests in a row must not save the opening text as the old status. With "Ready." showing,
  // the first call keeps "Ready." and the second leaves it alone, so "Ready." is what returns.
  if (m_strStatus != QLatin1String(kOpeningCameraStatus)) m_strStatusBeforeOpening = m_strStatus;
  SetStatusText(QString::fromLatin1(kOpeningCameraStatus));
  m_pStudio->OpenCamera(deviceIndex, fallbackIdentity);
}

void CVidorraDlg::OnWebcamLost(const QString& reason) {
  if (m_bClosing) return;
  // The lost camera stays in its slot: it hands out its last picture without touching the
  // device. Nothing falls back to it any more.
  SetStatusText(QStringLiteral("Webcam lost: %1").arg(reason));
  // The chooser is modal, so it is opened from a fresh turn of the event loop rather than inside
  // the studio's queued call. The closing flag is tested again because the user may have quit in
  // between.
  QTimer::singleShot(0, this, [this] {
    if (!m_bClosing) OnWebcamSource();
  });
}

// The list is rebuilt on every call, so the chooser offers the devices present now. Cancelling
// leaves the current camera open.
void CVidorraDlg::OnWebcamSource() {
  RefreshWebcamList();
  if (m_webcams.empty()) {
    // Cameras this user may not open are named with what would help.
    QString text = QStringLiteral("There is no Webcam connected to your PC!");
    for (const std::string& line : m_pStudio->DescribeInaccessibleCameras()) text += "\n" + QString::fromStdString(line);
    ShowMessage(this, text);
    return;
  }
  QStringList names;
  for (const SWebcamEntry& entry : m_webcams) names << QString::fromStdString(entry.strName);
  CWebcamSelectDlg chooser(names, m_strSkinDir, this);
  if (chooser.exec() != QDialog::Accepted) return;
  const int position = chooser.GetChosenPosition();
  // The chooser returns a row, not a device number. If the list holds devices 0 and 2, row 1 means
  // device 2, so the row is looked up in m_webcams after its range is checked.
  if (position < 0 || position >= static_cast<int>(m_webcams.size())) return;
  // Should the choice fail, the camera that was open before is opened again.
  OpenWebcam(m_webcams[static_cast<size_t>(position)].nDeviceIndex, m_pStudio->GetCurrentCameraIdentity());
}

// ---- Studio news (the studio's threads), each shown on the GUI thread ----

void CVidorraDlg::OnCameraOpened(int, cv::Size size) {
  // The size is captured by value because the studio's call has long returned when the lambda
  // runs. The settings window is refreshed only if it has been made, and the request is counted
  // off last, which may start sharing.
  QMetaObject::invokeMethod(
      this,
      [this, size] {
        // The preview shows the camera in its own shape; the settings offer its sizes.
        if (m_pPreview != nullptr) m_pPreview->SetPictureShape(size);
        if (m_pSettings) m_pSettings->RefreshCameraSizes();
        OnCameraAnswered();
      },
      Qt::QueuedConnection);
}

void CVidorraDlg::OnCameraOpenFailed(int, std::string message) {
  QMetaObject::invokeMethod(
      this,
      [this, text = QString::fromStdString(message)] {
        // The answer to a request is shown before the request counts as answered.
        if (m_strStatus == QLatin1String(kOpeningCameraStatus)) SetStatusText(m_strStatusBeforeOpening);
        // The message is skipped while closing, but the request is still counted off below. By
        // then the old status is already back, so OnCameraAnswered does not touch it again.
        if (!m_bClosing) ShowMessage(nullptr, text);
        OnCameraAnswered();
      },
      Qt::QueuedConnection);
}

void CVidorraDlg::OnCameraLost(std::string reason) {
  QMetaObject::invokeMethod(
      this, [this, text = QString::fromStdString(reason)] { OnWebcamLost(text); }, Qt::QueuedConnection);
}

void CVidorraDlg::OnEffectFinished(std::string effectName) {
  // The signal is emitted from the queued lambda, not from the studio's thread, so directly
  // connected slots run on the GUI thread and may touch widgets.
  QMetaObject::invokeMethod(
      this, [this, name = QString::fromStdString(effectName)] { emit EffectFinished(name); },
      Qt::QueuedConnection);
}

void CVidorraDlg::OnEffectSelectionChanged() {
  QMetaObject::invokeMethod(this, [this] { emit EffectSelectionChanged(); }, Qt::QueuedConnection);
}

void CVidorraDlg::OnRecordingFailed(std::string reason) {
  QMetaObject::invokeMethod(
      this,
      [this, text = QString::fromStdString(reason)] {
        // The controller may not be built yet when an early event is delivered, hence the test.
        if (m_pRecordController) m_pRecordController->OnRecordingFailed(text);
      },
      Qt::QueuedConnection);
}

void CVidorraDlg::OnPicturesRepeated() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_pRecordController) m_pRecordController->OnPicturesRepeated();
      },
      Qt::QueuedConnection);
}

// The problem's text is not used. The record controller is asked to show its own status again, and
// only during a recording; at other times the event has no visible effect.
void CVidorraDlg::OnSoundProblem(std::string) {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_pRecordController && m_pRecordController->IsRecording()) m_pRecordController->ShowRecordingStatus();
      },
      Qt::QueuedConnection);
}

void CVidorraDlg::OnSharingChanged(bool sharing, std::string problem) {
  QMetaObject::invokeMethod(
      this,
      [this, sharing, text = QString::fromStdString(problem)] {
        if (m_pShareCamera) m_pShareCamera->OnSharingChanged(sharing, text);
      },
      Qt::QueuedConnection);
}

// ---- Tray, About and shutdown ----

void CVidorraDlg::OnTrayCommand() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // Without a notification area a hidden window could never come back.
    showMinimized();
    return;
  }
  // The icon and its menu are made once; later uses just show the icon again. The menu has no
  // parent widget, so the destructor deletes it.
  if (m_pTrayIcon == nullptr) {
    m_pTrayMenu = new QMenu();
    FillTrayMenu(*m_pTrayMenu, [this] { OnShowWindow(); },
                 m_pShareCamera ? m_pShareCamera->CreateAction(m_pTrayMenu) : nullptr, [this] { OnExitCommand(); },
                 [this] { OpenSettings(); });
    m_pTrayIcon = new QSystemTrayIcon(m_hIcon, this);
    m_pTrayIcon->setToolTip(QString::fromLatin1(kMessageCaption));
    m_pTrayIcon->setContextMenu(m_pTrayMenu);
    // The icon's raw activations go through CTrayClicks, which answers with either a request for
    // the menu or one to restore the window.
    auto* clicks = new CTrayClicks(m_pTrayIcon);
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, clicks, &CTrayClicks::OnActivated);
    connect(clicks, &CTrayClicks::MenuRequested, this, [this] { m_pTrayMenu->popup(QCursor::pos()); });
    connect(clicks, &CTrayClicks::RestoreRequested, this, [this] { OnShowWindow(); });
  }
  // The icon appears before the window hides, so there is a way back at every moment.
  m_pTrayIcon->show();
  hide();
}

// showNormal also undoes a minimised state; raising and activating then bring the window to the
// front. The tray icon stays where it is.
void CVidorraDlg::OnShowWindow() {
  showNormal();
  raise();
  activateWindow();
}

void CVidorraDlg::OpenSettings() {
  if (m_bClosing || !m_pStudio) return;
  // The dialog is kept after its first use, so its parts are gathered once and must stay valid for
  // as long as it can be shown.
  if (!m_pSettings) {
    SettingsDialogParts parts{m_strExeDir, m_pStudio.get(), m_pPreview, m_pRecordController.get(),
                              m_pShareCamera.get(), m_pLook ? &m_pLook->GetFeedback() : nullptr};
    m_pSettings = std::make_unique<CSettingsDialog>(parts, this);
  }
  m_pSettings->show();
  m_pSettings->raise();
  m_pSettings->activateWindow();
}

void CVidorraDlg::ShowAboutBox() {
  CAboutDlg about(m_hIcon, this);
  about.exec();
}

// The flag is set first so that a second request arriving during the shutdown returns at once. The
// recording is ended while the studio still runs, since the controller records from it. The icon
// and the window disappear before the wait, which can block the GUI thread for up to 5100 ms.
void CVidorraDlg::OnExitCommand() {
  if (m_bClosing) return;
  m_bClosing = true;
  if (m_pRecordController) m_pRecordController->Shutdown();  // closes the file
  if (m_pTrayIcon != nullptr) m_pTrayIcon->hide();
  hide();
  // A thread that is still busy after the wait is left behind; the process ends without it.
  if (m_pStudio) m_pStudio->Shutdown(std::chrono::milliseconds(kFrameThreadExitWaitMs));
  // Queued, because this method may be running inside closeEvent or a button's click. News the
  // studio posted during the wait is delivered before it and finds m_bClosing set.
  QMetaObject::invokeMethod(this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

// ---- Painting and input ----

void CVidorraDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The bitmap is picked for the screen's pixel ratio at each paint, so moving to a screen with
  // another ratio needs no reload.
  DrawSkinBackground(painter, *this, m_hBackground.ForRatio(devicePixelRatio()), kBareBackground);
  painter.setPen(kSkinTextColour);
  painter.setFont(m_titleFont);
  painter.drawText(QRect(20, 6, width() - 20, 40), Qt::AlignLeft | Qt::AlignTop, m_strTitle);
  // The band runs from 20 to 559 and ends at row 679, both inclusive, so the text gets 540 pixels
  // of width and 679 - 660 + 1 = 20 of height. A longer status is cut with an ellipsis.
  painter.setFont(m_statusFont);
  // Inside the area SetStatusText repaints, so a shorter status leaves nothing of a longer one.
  painter.drawText(QRect(m_rcStatus.left(), 660, m_rcStatus.width(), m_rcStatus.bottom() - 660 + 1),
                   Qt::AlignLeft | Qt::AlignTop,
                   painter.fontMetrics().elidedText(m_strStatus, Qt::ElideRight, m_rcStatus.width()));
}

// QDialog would reject on Escape and click its default button on Return, so these keys are
// accepted and swallowed here. Other keys keep QDialog's handling.
void CVidorraDlg::keyPressEvent(QKeyEvent* event) {
  // Neither Escape nor Return ends the main window.
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CVidorraDlg::contextMenuEvent(QContextMenuEvent* event) {
  // Stands in for the window menu a captionless window lacks.
  QMenu menu(this);
  if (m_pShareCamera) menu.addAction(m_pShareCamera->CreateAction(&menu));
  if (m_pLook) m_pLook->AddMenuActions(menu);
  menu.addAction(QString::fromLatin1(kSettingsMenuText), this, [this] { OpenSettings(); });
  menu.addSeparator();
  menu.addAction(QString::fromLatin1(kAboutMenuText), this, [this] { ShowAboutBox(); });
  // exec returns only after the menu has closed, so the local menu outlives the choice made in it.
  menu.exec(event->globalPos());
}

// Called a second time once the shutdown is under way, it lets QDialog close. Before that the
// event is refused, so the window stays until OnExitCommand has ended the recording and hides it
// itself.
void CVidorraDlg::closeEvent(QCloseEvent* event) {
  if (m_bClosing) {
    QDialog::closeEvent(event);
    return;
  }
  // A close request from outside takes the same road as the close button.
  event->ignore();
  OnExitCommand();
}

}  // namespace vidorra
