#pragma once
// CEffectBrowser: how the user picks effects. It fills the category list and the thumbnail
// strip, keeps the "Current" table, and is the only caller of the effect manager on behalf of
// these three controls. The table and the manager's list are kept in step: an entry is added
// before its package is loaded and removed again when the load adds nothing (with one message
// naming the package), and a package whose entry cannot show its picture is not loaded. The
// highlighted entry is found by the selected effect's package path, so it is always the
// selected effect's own entry.
//
// Clicks arrive as direct signals from the three controls; a click from a button that is not
// one of the controls' own live buttons is ignored. GUI thread.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

#include <opencv2/core.hpp>

#include "browser/EffectCatalogue.h"

class QWidget;

namespace vidorra {

class CCategoryListBox;
class CCustomButton;
class CCustomTableControl;
class CEffectManager;
class CThumbNailControl;
class CThumbnailButton;

// The cell sizes of the strip and the table.
inline constexpr int kThumbnailCellWidth = 80;
inline constexpr int kThumbnailCellHeight = 60;
inline constexpr int kTableCellWidth = 320;
inline constexpr int kTableCellHeight = 31;

class CEffectBrowser : public QObject {
  Q_OBJECT

 public:
  struct Controls {
    CCategoryListBox* categories = nullptr;
    CThumbNailControl* strip = nullptr;
    CCustomTableControl* table = nullptr;
  };
  // The current picture (B G R, any size; empty when there is none), for the table entry of a
  // dropped package that carries no picture of its own.
  using PictureSource = std::function<cv::Mat()>;

  // exeDir: the folder holding "Effects/" and "EffectsBmps/". messageParent: the window the
  // messages belong to. The controls and the manager are borrowed and must outlive the browser.
  CEffectBrowser(const Controls& controls, CEffectManager& manager, const QString& exeDir,
                 QWidget* messageParent, PictureSource currentPicture = {});

  // Fills the category list (with the skin's category icons), sets the cell sizes and shows
  // "Distortions".
  void Start();
  // Rebuilds the strip from the chosen category's thumbnails.
  void RefreshThumbnails();

  void OnThumbnailLeftClicked(CThumbnailButton* button);
  void OnThumbnailRightClicked(CThumbnailButton* button);
  void OnEntryLeftClicked(CCustomButton* entry);
  // "Delete": removes the highlighted entry and its effect; nothing without one.
  void DeleteCurrent();
  // "remove all": every effect and every entry.
  void RemoveAll();
  // The manager's selection changed: highlight the selected effect's entry, or none.
  void OnSelectionChanged();
  // A play-once effect ended: its entry goes.
  void OnEffectFinished(const QString& packagePath);
  // Dropped files: each package is added as a thumbnail click adds it; files that are not
  // packages add nothing and are named in one message. True when at least one effect was added.
  bool AddDroppedFiles(const QStringList& paths);

  const CEffectCatalogue& GetCatalogue() const { return m_catalogue; }

 private:
  // Adds the entry, then loads the package; undoes the entry when the load adds nothing.
  bool AddEffect(const QString& entryPath, const QString& packagePath, const QImage& picture);
  QString PackageOfEntry(const QString& entryPath) const;
  QString EntryOfPackage(const QString& packagePath) const;
  // The entry picture of a package: its own picture, or else the current picture drawn through
  // the effect. Null, with the reason, when the package cannot be read.
  QImage PackagePicture(const QString& packagePath, std::string& reason) const;
  void ShowLoadFailure(const QString& packagePath, const std::string& reason);

  Controls m_controls;
  CEffectManager& m_manager;
  CEffectCatalogue m_catalogue;
  QWidget* m_pMessageParent;
  PictureSource m_currentPicture;
  QString m_strSkinDir;  // the category icons
};

}  // namespace vidorra
