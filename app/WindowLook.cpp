/*
 * Connects a finished main window to its feedback, keyboard, tooltips, paint indicator and
 * recordings list, almost all of it in the constructor. The order there matters: the capture
 * feedback comes first because the snapshot button and the snapshot shortcut both call into it.
 * Controls are looked up by id through Control(), and a missing one is skipped, so a partly
 * equipped window still works. Later changes arrive as signals: an edit of the output folder runs
 * through ShowOutputFolder to the tooltips and the list.
 */
#include "app/WindowLook.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "app/AccessibleNames.h"
#include "app/CaptureFeedback.h"
#include "app/KeyboardControl.h"
#include "app/PaintIndicator.h"
#include "app/RecordController.h"
#include "app/VidorraDlg.h"
#include "filelist/RecordListCtrl.h"
#include "pipeline/ui/PreviewWidget.h"
#include "skin/HoverButton.h"
#include "skin/SkinLayout.h"

namespace vidorra {
namespace {

// The order Tab walks: the tool bar, the preview, the effects, the paint tools, the
// recordings and their folder, the window's own buttons.
constexpr int kTabOrder[] = {
    kIdWebcamSource, kIdRecord,  kIdStop,      kIdSnap,    kIdEffect,     kIdPaint,   kIdHome,
    kIdPreview,      kIdCategoryList, kIdThumbnailStrip, kIdEffectTable, kIdDelete, kIdRemoveAll,
    kIdBrush,        kIdErase,   kIdClearPaint, kIdColor,  kIdBrush1,     kIdBrush2,  kIdBrush3,
    kIdBrush4,       kIdBrush5,  kIdBrush6,    kIdFileList, kIdOpenFolder, kIdBrowse,  kIdTray,
    kIdMinimize,     kIdClose,
};

}  // namespace

CWindowLook::CWindowLook(CVidorraDlg& window) : m_window(window) {
  CRecordController* record = window.GetRecordController();
  CPreviewWidget* preview = window.GetPreview();
  // qobject_cast gives null for a missing control as well as for one of another class, so the
  // later null test covers both.
  auto* snap = qobject_cast<CHoverButton*>(Control(kIdSnap));

  ApplyAccessibleNames([this](int id) { return Control(id); });

  CCaptureFeedback::Parts parts;
  parts.window = &window;
  parts.preview = preview;
  parts.recordButton = qobject_cast<CHoverButton*>(Control(kIdRecord));
  parts.clock = qobject_cast<QLabel*>(Control(kIdClock));
  parts.setStatus = [&window](const QString& status) { window.SetStatusText(status); };
  // The pointer is captured by value: the callback outlives this constructor, and a reference to
  // the local would dangle.
  parts.takeSnapshot = [record] {
    if (record != nullptr) record->OnSnapshot();
  };
  parts.exeDir = window.GetExeDir();
  m_pFeedback = std::make_unique<CCaptureFeedback>(parts);
  if (record != nullptr) {
    connect(record, &CRecordController::SnapshotSaved, m_pFeedback.get(), &CCaptureFeedback::OnSnapshotSaved);
    connect(record, &CRecordController::RecordingChanged, m_pFeedback.get(), &CCaptureFeedback::OnRecordingChanged);
    // The snapshot button goes through the countdown.
    if (snap != nullptr) {
      // The null slot matches any slot of the record controller, so every direct connection from
      // the click goes. If one stayed, a click would take a picture at once as well as start the
      // feedback's own sequence, which reaches OnSnapshot through takeSnapshot.
      disconnect(snap, &QAbstractButton::clicked, record, nullptr);
      connect(snap, &QAbstractButton::clicked, m_pFeedback.get(), &CCaptureFeedback::TakeSnapshot);
    }
  }

  KeyboardActions actions;
  // Uses m_pFeedback unchecked, which is why the feedback is built before the keyboard. It needs
  // no test for the record controller, since takeSnapshot makes that test itself.
  actions.snapshot = [this] { m_pFeedback->TakeSnapshot(); };
  // One shortcut both starts and stops: the state is asked at each press, not remembered here, so
  // it stays right when a button changed it in between.
  actions.toggleRecording = [record] {
    if (record == nullptr) return;
    if (record->IsRecording()) {
      record->OnStop();
    } else {
      record->OnRecord();
    }
  };
  actions.toggleFullScreen = [preview] {
    if (preview != nullptr) preview->SetFullScreen(!preview->IsFullScreen());
  };
  actions.quit = [&window] { window.OnExitCommand(); };
  actions.fullScreenWindow = [preview] { return preview != nullptr ? preview->GetFullScreenWindow() : nullptr; };
  m_pKeyboard = new CKeyboardControl(window, actions);
  m_pKeyboard->setParent(this);  // its actions use this object, so it goes with it
  AddShortcutTooltips();
  // Absent controls leave no gap or null in the chain: without kIdRecord, for example,
  // kIdWebcamSource is followed directly by kIdStop.
  for (int id : kTabOrder) {
    if (QWidget* widget = Control(id)) m_tabChain.push_back(widget);
  }
  CKeyboardControl::SetTabOrder(m_tabChain);
  // Space and the arrow keys mean nothing to the preview, so the window's shortcuts answer.
  if (preview != nullptr) preview->setFocus(Qt::OtherFocusReason);

  // A child widget added to a parent that is already visible stays hidden until show() is called.
  // The geometry is in the window's coordinates and ends at x 936 and y 638.
  if (CPaintController* paint = window.GetPaintController()) {
    m_pPaintIndicator = new CPaintIndicator(*paint, &window);
    m_pPaintIndicator->setGeometry(kPaintIndicatorX, kPaintIndicatorY, kPaintIndicatorWidth, kPaintIndicatorHeight);
    m_pPaintIndicator->show();
  }

  // textChanged reports only later edits, so the text already in the field is passed on once by
  // hand.
  if (auto* folder = qobject_cast<QLineEdit*>(Control(kIdOutputFolder))) {
    connect(folder, &QLineEdit::textChanged, this, &CWindowLook::ShowOutputFolder);
    ShowOutputFolder(folder->text());
  }
  if (record != nullptr && record->GetList() != nullptr) {
    // Passing this as the context ends the connection together with this object. The status shows
    // the file name alone, without its folder.
    connect(record->GetList(), &CRecordListCtrl::MovedToTrash, this, [&window](const QString& path) {
      window.SetStatusText(QStringLiteral("Moved to trash: %1").arg(QFileInfo(path).fileName()));
    });
  }
}

// The indicator borrows the paint controller, which the window destroys right after this.
CWindowLook::~CWindowLook() { delete m_pPaintIndicator; }

// Returns the list widget for kIdFileList once the record controller has one, and otherwise
// whatever the window holds under that id. The result can be null, so callers test it.
QWidget* CWindowLook::Control(int id) const {
  if (id == kIdFileList && m_window.GetRecordController() != nullptr) {
    if (CRecordListCtrl* list = m_window.GetRecordController()->GetList()) return list;
  }
  return m_window.GetControl(id);
}

// Appends the keys to the text a button already has, so it belongs in the constructor, where it
// runs once. The Record and Stop buttons show the same keys because one shortcut toggles between
// them.
void CWindowLook::AddShortcutTooltips() {
  const struct {
    int id;
    const char* keys;
    const char* tooltip;  // for a button without one
  } shortcuts[] = {
      {kIdSnap, kSnapshotKeys, nullptr},
      {kIdRecord, kRecordKeys, nullptr},
      {kIdStop, kRecordKeys, nullptr},
      {kIdDelete, "Delete", nullptr},
      {kIdClose, kQuitKeys, "Quit Vidorra"},
      {kIdTray, nullptr, "Hide to the tray"},
      {kIdMinimize, nullptr, "Minimize"},
  };
  for (const auto& shortcut : shortcuts) {
    auto* button = qobject_cast<CHoverButton*>(Control(shortcut.id));
    if (button == nullptr) continue;
    QString text = button->GetTooltipText();
    // The table's own text is only a fallback. A tray button without a tooltip gets "Hide to the
    // tray" and no bracket, as its keys are null; a delete button reading "Remove" would become
    // "Remove (Delete)".
    if (text.isEmpty() && shortcut.tooltip != nullptr) text = QString::fromUtf8(shortcut.tooltip);
    if (shortcut.keys != nullptr) text += QStringLiteral(" (%1)").arg(QString::fromLatin1(shortcut.keys));
    button->SetTooltipText(text, true);
  }
}

// Only the tooltips get the native separators; the list receives the folder exactly as it was
// typed. Each target is looked up anew and may be absent.
void CWindowLook::ShowOutputFolder(const QString& folder) {
  const QString shown = QDir::toNativeSeparators(folder);
  if (auto* open = qobject_cast<CHoverButton*>(Control(kIdOpenFolder))) {
    open->SetTooltipText(QStringLiteral("Open the output folder: %1").arg(shown), true);
  }
  if (auto* browse = qobject_cast<CHoverButton*>(Control(kIdBrowse))) {
    browse->SetTooltipText(QStringLiteral("Choose the output folder (now %1)").arg(shown), true);
  }
  if (CRecordController* record = m_window.GetRecordController()) {
    if (CRecordListCtrl* list = record->GetList()) list->SetFolder(folder);
  }
}

// In a menu text, what follows the tab is shown in the shortcut column. The preview is the
// action's context, so the entry does nothing once the preview is gone. The countdown entry is
// added with or without a preview.
void CWindowLook::AddMenuActions(QMenu& menu) {
  if (CPreviewWidget* preview = m_window.GetPreview()) {
    // The key is only named: the keyboard's own F11 shortcut does it.
    menu.addAction(QStringLiteral("Full-screen preview\t%1").arg(QString::fromLatin1(kFullScreenKeys)), preview,
                   [preview] { preview->SetFullScreen(true); });
  }
  menu.addAction(m_pFeedback->CreateCountdownAction(&menu));
}

}  // namespace vidorra
