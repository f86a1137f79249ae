/*
 * Joins the strip to the renderer in both directions, each through a queued call that a flag keeps
 * to one at a time. A strip change leads to SendPage, which hands over the package list and stores
 * the page number that SetCells returns. Finished pictures lead to ShowNewPictures, which drops
 * those carrying another number.
 */
#include "browser/LiveThumbnails.h"

#include <QImage>
#include <QMetaObject>

#include <string>
#include <utility>
#include <vector>

#include "browser/EffectCatalogue.h"
#include "browser/ThumbNailControl.h"
#include "browser/ThumbnailButton.h"

namespace vidorra {

CLiveThumbnails::CLiveThumbnails(CThumbNailControl& strip, const CEffectCatalogue& catalogue,
                                 CLiveThumbnailRenderer::PictureSource copyCurrentPicture,
                                 LiveThumbnailOptions options)
    : m_strip(strip), m_catalogue(catalogue) {
  m_pRenderer = std::make_unique<CLiveThumbnailRenderer>(std::move(copyCurrentPicture), std::move(options), [this] {
    // Renderer thread: one queued call at a time carries the news to the GUI thread.
    if (!m_bShowQueued.exchange(true)) {
      QMetaObject::invokeMethod(this, &CLiveThumbnails::ShowNewPictures, Qt::QueuedConnection);
    }
  });
  connect(&m_strip, &CThumbNailControl::ThumbnailsChanged, this, &CLiveThumbnails::OnStripChanged);
  // Buttons added before the connection sent their signal unheard, so the first page is asked for
  // here.
  OnStripChanged();
}

// The renderer goes first (its member is the last), so no call from its thread comes later;
// queued calls still on their way die with this object.
CLiveThumbnails::~CLiveThumbnails() = default;

void CLiveThumbnails::SetEnabled(bool on) {
  m_bEnabled = on;
  m_pRenderer->SetPaused(LiveThumbnailPause::kOff, !on);
  if (on) return;
  // A refresh under way may still deliver after this loop; ShowNewPictures turns such pictures
  // into null ones while m_bEnabled is false.
  for (int i = 0; i < m_strip.GetCellCount(); ++i) m_strip.GetButton(i)->SetLivePicture(QImage());
}

void CLiveThumbnails::SetPaused(LiveThumbnailPause reason, bool paused) { m_pRenderer->SetPaused(reason, paused); }

void CLiveThumbnails::OnStripChanged() {
  // Until SendPage has run, pictures drawn for the old buttons fail the page test in
  // ShowNewPictures.
  m_nPage = 0;
  if (m_bPageQueued) return;
  m_bPageQueued = true;
  QMetaObject::invokeMethod(this, &CLiveThumbnails::SendPage, Qt::QueuedConnection);
}

void CLiveThumbnails::SendPage() {
  m_bPageQueued = false;
  std::vector<std::string> packages;
  QSize pictureSize;
  for (int i = 0; i < m_strip.GetCellCount(); ++i) {
    const CThumbnailButton* button = m_strip.GetButton(i);
    packages.push_back(m_catalogue.PackageOf(button->GetPath().toStdString()));
    // The last button's size serves for the whole page.
    pictureSize = button->GetFixedBitmap().size();
  }
  m_nPage = m_pRenderer->SetCells(std::move(packages), cv::Size(pictureSize.width(), pictureSize.height()));
}

void CLiveThumbnails::ShowNewPictures() {
  // Cleared before the pictures are taken, so news arriving during the loop queues another call
  // instead of being lost.
  m_bShowQueued = false;
  for (LiveThumbnail& thumbnail : m_pRenderer->TakeThumbnails()) {
    if (thumbnail.page != m_nPage || thumbnail.cell >= m_strip.GetCellCount()) continue;
    QImage picture;
    if (!thumbnail.picture.empty() && m_bEnabled) {
      const cv::Mat& bgr = thumbnail.picture;
      picture = QImage(bgr.data, bgr.cols, bgr.rows, static_cast<qsizetype>(bgr.step), QImage::Format_BGR888)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);  // a copy of its own
    }
    m_strip.GetButton(thumbnail.cell)->SetLivePicture(picture);
  }
}

}  // namespace vidorra
