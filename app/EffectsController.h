#pragma once
// CEffectsController: the main window's effect commands. It builds the effect browser over the
// window's category list, thumbnail strip and "Current" table, and routes to it the "Delete"
// and "remove all" buttons, the Delete key, the manager's news (selection changed, a play-once
// effect finished) and effect packages dropped onto the window. It also runs the live
// thumbnails on the strip (setting "LiveThumbnails"), standing still while the window is hidden
// or a recording runs. GUI thread.

#include <QObject>

#include <memory>

namespace vidorra {

class CEffectBrowser;
class CLiveThumbnails;
class CVidorraDlg;

class CEffectsController : public QObject {
  Q_OBJECT

 public:
  // The window's controls and effect manager must exist; the browser starts at once.
  explicit CEffectsController(CVidorraDlg& dialog);
  ~CEffectsController() override;

  CEffectBrowser& GetBrowser() { return *m_pBrowser; }
  // Null when the setting turned the live thumbnails off.
  CLiveThumbnails* GetLiveThumbnails() { return m_pLiveThumbnails.get(); }
  // A recording runs: the live thumbnails stand still so it never loses pictures to them.
  void OnRecordingChanged(bool recording);

 protected:
  // Drags and drops of files over the window.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CVidorraDlg& m_dialog;
  std::unique_ptr<CEffectBrowser> m_pBrowser;
  std::unique_ptr<CLiveThumbnails> m_pLiveThumbnails;  // after the browser: borrows its strip
};

}  // namespace vidorra
