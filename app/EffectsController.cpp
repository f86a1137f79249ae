#include "app/EffectsController.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QShortcut>
#include <QUrl>

#include "app/VidorraDlg.h"
#include "browser/CategoryListBox.h"
#include "browser/CustomTableControl.h"
#include "browser/EffectBrowser.h"
#include "browser/LiveThumbnails.h"
#include "browser/ThumbNailControl.h"
#include "effects/manager/FaceTracker.h"
#include "settings/Settings.h"
#include "skin/SkinLayout.h"

namespace vidorra {
namespace {

// The local files a drag carries; empty when it carries anything else.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    files << url.toLocalFile();
  }
  return files;
}

}  // namespace

CEffectsController::CEffectsController(CVidorraDlg& dialog) : m_dialog(dialog) {
  CEffectBrowser::Controls controls;
  controls.categories = qobject_cast<CCategoryListBox*>(dialog.GetControl(kIdCategoryList));
  controls.strip = qobject_cast<CThumbNailControl*>(dialog.GetControl(kIdThumbnailStrip));
  controls.table = qobject_cast<CCustomTableControl*>(dialog.GetControl(kIdEffectTable));
  m_pBrowser = std::make_unique<CEffectBrowser>(controls, *dialog.GetEffectManager(), dialog.GetExeDir(), &dialog,
                                                [&dialog] {
                                                  cv::Mat picture;
                                                  dialog.CopyOutputImage(picture);
                                                  return picture;
                                                });
  CEffectBrowser* browser = m_pBrowser.get();
  connect(static_cast<QAbstractButton*>(dialog.GetControl(kIdDelete)), &QAbstractButton::clicked, browser,
          &CEffectBrowser::DeleteCurrent);
  connect(static_cast<QAbstractButton*>(dialog.GetControl(kIdRemoveAll)), &QAbstractButton::clicked, browser,
          &CEffectBrowser::RemoveAll);
  connect(&dialog, &CVidorraDlg::EffectSelectionChanged, browser, &CEffectBrowser::OnSelectionChanged);
  connect(&dialog, &CVidorraDlg::EffectFinished, browser, &CEffectBrowser::OnEffectFinished);
  // The Delete key does what the "Delete" button does, wherever the focus is in the window.
  auto* deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), &dialog);
  connect(deleteKey, &QShortcut::activated, browser, &CEffectBrowser::DeleteCurrent);

  dialog.setAcceptDrops(true);
  dialog.installEventFilter(this);
  browser->Start();

  if (ReadLiveThumbnails(dialog.GetExeDir().toStdString()) && controls.strip != nullptr) {
    LiveThumbnailOptions options;
    options.cascadePath = kFaceCascadeName;
    // The renderer's thread copies the camera's latest picture before the effects on it (a
    // locked copy, any thread), so each thumbnail shows its own effect alone.
    CStudio* studio = dialog.GetStudio();
    m_pLiveThumbnails = std::make_unique<CLiveThumbnails>(
        *controls.strip, browser->GetCatalogue(),
        [studio](cv::Mat& picture) { return studio != nullptr && studio->CopyCameraPicture(picture); }, options);
    m_pLiveThumbnails->SetPaused(LiveThumbnailPause::kHidden, !dialog.isVisible());
  }
}

// The live thumbnails' thread stops first, then the browser goes before the window's controls
// it borrows.
CEffectsController::~CEffectsController() { m_pLiveThumbnails.reset(); }

void CEffectsController::OnRecordingChanged(bool recording) {
  if (m_pLiveThumbnails) m_pLiveThumbnails->SetPaused(LiveThumbnailPause::kRecording, recording);
}

bool CEffectsController::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &m_dialog) return false;
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
      // Hidden in the tray or minimised: nothing to see, so nothing to draw.
      if (m_pLiveThumbnails) {
        m_pLiveThumbnails->SetPaused(LiveThumbnailPause::kHidden, !m_dialog.isVisible() || m_dialog.isMinimized());
      }
      return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (LocalFiles(drag->mimeData()).isEmpty()) {
        drag->ignore();
      } else {
        drag->acceptProposedAction();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = LocalFiles(drop->mimeData());
      if (files.isEmpty()) return false;
      drop->acceptProposedAction();
      m_pBrowser->AddDroppedFiles(files);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vidorra
