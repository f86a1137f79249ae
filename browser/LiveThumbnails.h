#pragma once
// CLiveThumbnails: the live thumbnails on the thumbnail strip. It owns the Qt-free renderer,
// gives it the packages of the strip's buttons whenever the strip is rebuilt, and puts each
// picture the renderer hands over on its button; an empty picture, a paused renderer's last
// pictures aside, brings back the fixed thumbnail. Until the first picture of a cell arrives
// its fixed thumbnail shows. GUI thread (the renderer's news arrives through a queued call).

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>

#include "browser/LiveThumbnailRenderer.h"

namespace vidorra {

class CEffectCatalogue;
class CThumbNailControl;

class CLiveThumbnails : public QObject {
  Q_OBJECT

 public:
  // strip and catalogue are borrowed and must outlive this object. copyCurrentPicture runs on
  // the renderer's thread (see CLiveThumbnailRenderer::PictureSource).
  CLiveThumbnails(CThumbNailControl& strip, const CEffectCatalogue& catalogue,
                  CLiveThumbnailRenderer::PictureSource copyCurrentPicture, LiveThumbnailOptions options = {});
  ~CLiveThumbnails() override;

  // The user's setting: off stops the renderer and shows the fixed thumbnails again.
  void SetEnabled(bool on);
  bool IsEnabled() const { return m_bEnabled; }
  // One reason to stand still (the window hidden, a recording that must not lose pictures);
  // the pictures shown stay.
  void SetPaused(LiveThumbnailPause reason, bool paused);
  CLiveThumbnailRenderer& Renderer() { return *m_pRenderer; }

 private:
  // The strip changed: its old buttons' pictures are void at once, the renderer gets the new
  // page once the strip has settled (one queued call for a whole rebuild).
  void OnStripChanged();
  void SendPage();
  void ShowNewPictures();

  CThumbNailControl& m_strip;
  const CEffectCatalogue& m_catalogue;
  uint64_t m_nPage = 0;  // the renderer's page the buttons show; 0 while none
  bool m_bPageQueued = false;
  bool m_bEnabled = true;
  std::atomic<bool> m_bShowQueued{false};  // the renderer's thread asked for ShowNewPictures
  std::unique_ptr<CLiveThumbnailRenderer> m_pRenderer;  // last: its thread calls into this object
};

}  // namespace vidorra
