/*
 * Turns clicks and dropped files into matching changes of the table and the effect manager. The
 * table knows an effect by its entry path, which is a thumbnail or a package, while the manager
 * knows it by its package path; PackageOfEntry and EntryOfPackage translate between the two.
 * Additions go through AddEffect, which takes the entry out again when the load fails. The
 * constructor wires the signals, so they are in place before Start fills the controls.
 */
#include "browser/EffectBrowser.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "browser/CategoryListBox.h"
#include "browser/CustomButton.h"
#include "browser/CustomTableControl.h"
#include "browser/ThumbNailControl.h"
#include "browser/ThumbnailButton.h"
#include "effects/EffectFile.h"
#include "effects/manager/EffectLoader.h"
#include "effects/manager/EffectManager.h"
#include "skin/MessageBox.h"
#include "skin/SkinLayout.h"

namespace vidorra {
namespace {

// Without the skin's icon: a coloured disc with the category's initial.
QIcon FallbackCategoryIcon(int index, const QString& name) {
  static const QColor kColours[] = {{214, 96, 77},  {96, 140, 214}, {92, 170, 110}, {200, 160, 60},
                                    {170, 100, 190}, {70, 170, 180}, {130, 130, 130}};
  QPixmap pixmap(36, 36);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kColours[index % 7]);
  painter.drawEllipse(2, 2, 32, 32);
  QFont font = painter.font();
  font.setPixelSize(18);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, name.left(1));
  return QIcon(pixmap);
}

// The skin's icon of a category ("category_<name in lower case>.png", with its @2x companion).
QIcon CategoryIcon(const QString& skinDir, int index, const QString& name) {
  const QString path = skinDir + QString::fromLatin1(kCategoryIconPrefix) + name.toLower() + QStringLiteral(".png");
  if (QFileInfo(path).isFile()) {
    QIcon icon(path);
    // A QIcon made from a file is not null even when the file cannot be decoded, so the list of
    // sizes tells whether it holds a picture; without one the drawn disc is used.
    if (!icon.availableSizes().isEmpty()) return icon;
  }
  return FallbackCategoryIcon(index, name);
}

}  // namespace

CEffectBrowser::CEffectBrowser(const Controls& controls, CEffectManager& manager, const QString& exeDir,
                               QWidget* messageParent, PictureSource currentPicture)
    : m_controls(controls),
      m_manager(manager),
      m_catalogue((exeDir + "/EffectsBmps/").toStdString(), (exeDir + "/Effects/").toStdString()),
      m_pMessageParent(messageParent),
      m_currentPicture(std::move(currentPicture)),
      m_strSkinDir(exeDir + "/" + kSkinFolderName + "/") {
  // Queued, so the strip is rebuilt from the event loop and not inside the list's own signal. The
  // slot reads the category chosen at that moment, so after several quick changes each queued call
  // shows the latest one.
  connect(m_controls.categories, &CCategoryListBox::CategoryChanged, this, [this] { RefreshThumbnails(); },
          Qt::QueuedConnection);
  connect(m_controls.strip, &CThumbNailControl::ThumbnailLeftClicked, this, &CEffectBrowser::OnThumbnailLeftClicked);
  connect(m_controls.strip, &CThumbNailControl::ThumbnailRightClicked, this,
          &CEffectBrowser::OnThumbnailRightClicked);
  connect(m_controls.table, &CCustomTableControl::EntryLeftClicked, this, &CEffectBrowser::OnEntryLeftClicked);
}

void CEffectBrowser::Start() {
  m_controls.categories->SetBottomEdge(false);
  for (size_t i = 0; i < kEffectCategories.size(); ++i) {
    const QString name = QString::fromLatin1(kEffectCategories[i]);
    m_controls.categories->AddCategory(name, CategoryIcon(m_strSkinDir, static_cast<int>(i), name));
  }
  m_controls.strip->SetThumbSize(kThumbnailCellWidth, kThumbnailCellHeight);
  m_controls.table->SetCellSize(kTableCellWidth, kTableCellHeight);
  m_controls.categories->SelectCategory(kFirstShownCategory);
}

void CEffectBrowser::RefreshThumbnails() {
  const QString category = m_controls.categories->GetCategoryName(m_controls.categories->GetChosenCategory());
  m_controls.strip->RemoveAllThumbnails();
  if (category.isEmpty()) return;
  for (const std::string& path : m_catalogue.ListThumbnails(category.toStdString())) {
    m_controls.strip->AddThumbnail(QString::fromStdString(path));
  }
}

void CEffectBrowser::OnThumbnailLeftClicked(CThumbnailButton* button) {
  // The button is not dereferenced until the strip has confirmed it as its own, since
  // RefreshThumbnails may have removed it in the meantime.
  if (!m_controls.strip->IsOwnCell(button)) return;
  const QString picture = button->GetPath();
  button->EndHover();
  // A picture already in the table is left alone, so a second click does not load the package
  // again.
  if (m_controls.table->HasEntry(picture)) return;
  AddEffect(picture, PackageOfEntry(picture), QImage());
}

void CEffectBrowser::OnThumbnailRightClicked(CThumbnailButton* button) {
  if (!m_controls.strip->IsOwnCell(button)) return;
  button->EndHover();
}

void CEffectBrowser::OnEntryLeftClicked(CCustomButton* entry) {
  if (!m_controls.table->IsOwnCell(entry)) return;
  m_controls.table->MakeCurrent(entry);
  entry->EndHover();
  // The entry becomes current even when the manager finds no such effect; the edit state needs a
  // successful selection.
  if (m_manager.SelectEffectByName(PackageOfEntry(entry->GetPath()).toStdString())) {
    m_manager.SetState(kEditSelected);
  }
}

void CEffectBrowser::DeleteCurrent() {
  const CCustomButton* current = m_controls.table->GetCurrentEntry();
  if (current == nullptr) return;
  // The package path is taken before RemoveCurrent, because it comes from the entry that call
  // removes; current must not be used after it.
  const std::string package = PackageOfEntry(current->GetPath()).toStdString();
  m_controls.table->RemoveCurrent();
  m_manager.RemoveEffectByName(package);
}

void CEffectBrowser::RemoveAll() {
  m_manager.RemoveAllEffects();
  m_controls.table->RemoveAllEntries();
}

void CEffectBrowser::OnSelectionChanged() {
  const std::string selected = m_manager.GetSelectedName();
  if (selected.empty()) {
    m_controls.table->HighlightIndex(-1);
    return;
  }
  m_controls.table->HighlightIndex(m_controls.table->IndexOfEntry(EntryOfPackage(QString::fromStdString(selected))));
}

void CEffectBrowser::OnEffectFinished(const QString& packagePath) {
  m_controls.table->RemoveEntriesWithPath(EntryOfPackage(packagePath));
}

// Refused names are collected for one message after the loop, packages already in the table are
// skipped silently, and a package that fails gets its own message. One success is enough for a
// true result.
bool CEffectBrowser::AddDroppedFiles(const QStringList& paths) {
  QStringList refused;
  bool added = false;
  for (const QString& path : paths) {
    if (!IsPackagePath(path.toStdString()) || !QFileInfo(path).isFile()) {
      refused << QFileInfo(path).fileName();
      continue;
    }
    // The catalogue compares the beginning of the path as text, so a relative path has to be made
    // absolute before it can match an absolute effects root.
    const QString package = QFileInfo(path).absoluteFilePath();
    // A package of the effects folder with its thumbnail is the same entry as its thumbnail's.
    const QString thumbnail = QString::fromStdString(m_catalogue.ThumbnailOf(package.toStdString()));
    // With both roots under /app, /app/Effects/Faces/cat.eft gives /app/EffectsBmps/Faces/cat.bmp.
    // If that file is missing, the package path itself serves as the entry below.
    if (!thumbnail.isEmpty() && QFileInfo(thumbnail).isFile()) {
      if (!m_controls.table->HasEntry(thumbnail)) added |= AddEffect(thumbnail, package, QImage());
      continue;
    }
    if (m_controls.table->HasEntry(package)) continue;
    std::string reason;
    const QImage picture = PackagePicture(package, reason);
    if (picture.isNull()) {
      ShowLoadFailure(package, reason);
      continue;
    }
    added |= AddEffect(package, package, picture);
  }
  if (!refused.isEmpty()) {
    ShowMessage(m_pMessageParent, refused.size() == 1
                                      ? QStringLiteral("\"%1\" is not an effect package (.eft file).").arg(refused.front())
                                      : QStringLiteral("These files are not effect packages (.eft files): %1.")
                                            .arg(refused.join(QStringLiteral(", "))));
  }
  return added;
}

bool CEffectBrowser::AddEffect(const QString& entryPath, const QString& packagePath, const QImage& picture) {
  if (!m_controls.table->AddEntry(entryPath, picture)) {
    ShowMessage(m_pMessageParent,
                QStringLiteral("The picture of the effect \"%1\" cannot be read, so the effect was not added.")
                    .arg(entryPath));
    return false;
  }
  std::string reason;
  // An empty package path means that the catalogue could not map the entry. It is tested before
  // LoadEffect is called, so reason stays empty and the message names the entry instead.
  if (packagePath.isEmpty() || !m_manager.LoadEffect(packagePath.toStdString(), -1, &reason)) {
    m_controls.table->RemoveEntriesWithPath(entryPath);
    ShowLoadFailure(packagePath.isEmpty() ? entryPath : packagePath, reason);
    return false;
  }
  return true;
}

QString CEffectBrowser::PackageOfEntry(const QString& entryPath) const {
  // A package that is its own entry keeps its path; any other path is mapped, and comes back empty
  // when it is outside the thumbnails root.
  if (IsPackagePath(entryPath.toStdString())) return entryPath;
  return QString::fromStdString(m_catalogue.PackageOf(entryPath.toStdString()));
}

QString CEffectBrowser::EntryOfPackage(const QString& packagePath) const {
  const QString thumbnail = QString::fromStdString(m_catalogue.ThumbnailOf(packagePath.toStdString()));
  // The table is asked, not the disk: a thumbnail file may exist now although the entry was added
  // under its package path.
  if (!thumbnail.isEmpty() && m_controls.table->HasEntry(thumbnail)) return thumbnail;
  return packagePath;
}

QImage CEffectBrowser::PackagePicture(const QString& packagePath, std::string& reason) const {
  CEffectFile file;
  if (!file.Open(packagePath.toStdString().c_str(), true, nullptr)) {
    reason = file.FailureReason();
    return {};
  }
  const EffectDescriptor* descriptor = file.LoadDescriptor();
  if (descriptor == nullptr) {
    reason = file.FailureReason();
    return {};
  }
  // Embedded bytes that do not decode are no failure: the method goes on and draws a picture
  // through the effect.
  if (!descriptor->pImageData.empty()) {
    QImage own = QImage::fromData(descriptor->pImageData.data(), static_cast<int>(descriptor->pImageData.size()));
    if (!own.isNull()) return own;
  }
  const cv::Size work = m_manager.GetWorkingSize();
  std::unique_ptr<CEffect> effect = BuildEffect(*descriptor, work, &reason);
  if (!effect) return {};
  cv::Mat frame = m_currentPicture ? m_currentPicture() : cv::Mat();
  // A missing picture, or one that is not three channels of eight bits, becomes black at the
  // working size, so the pixels match the format QImage is given below.
  if (frame.empty() || frame.type() != CV_8UC3) {
    frame = cv::Mat::zeros(work, CV_8UC3);
  } else if (frame.size() != work) {
    cv::Mat scaled;
    cv::resize(frame, scaled, work, 0, 0, cv::INTER_LINEAR);
    frame = scaled;
  }
  effect->Apply(frame, false);
  // QImage only wraps the pixels of frame, which may be freed when this method returns, so copy()
  // gives the result its own memory. The step is passed because a row may be longer than its
  // visible pixels.
  return QImage(frame.data, frame.cols, frame.rows, static_cast<qsizetype>(frame.step), QImage::Format_BGR888).copy();
}

void CEffectBrowser::ShowLoadFailure(const QString& packagePath, const std::string& reason) {
  QString text = QStringLiteral("The effect package \"%1\" cannot be loaded").arg(packagePath);
  if (!reason.empty()) text += QStringLiteral(": %1").arg(QString::fromStdString(reason));
  ShowMessage(m_pMessageParent, text + ".");
}

}  // namespace vidorra
