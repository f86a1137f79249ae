// vidorra-content-generator: draws the artwork of the shipped effects and the skin.
//   effects OUT_DIR ID...   the pictures of the named effects as OUT_DIR/<ID>.png
//   photo INPUT OUTPUT      the face photograph cut to 4:3 around the face, for thumbnails
//   sheet RUN_DIR OUTPUT    a contact sheet of every thumbnail under RUN_DIR/EffectsBmps
//   skin RUN_DIR            the skin bitmaps into RUN_DIR/skin, the program icon beside them
//   grab OUTPUT             a picture of the whole screen (run with the X11 platform)
// A file whose bytes would not change is left alone, so the build repacks only what changed.
// Runs with the offscreen platform: no display is needed.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

#include "content/ContentFiles.h"
#include "content/EffectArt.h"
#include "content/SkinArt.h"

namespace {

int Usage() {
  std::fputs(
      "usage: vidorra-content-generator effects OUT_DIR ID...\n"
      "       vidorra-content-generator photo INPUT OUTPUT\n"
      "       vidorra-content-generator sheet RUN_DIR OUTPUT.png\n"
      "       vidorra-content-generator skin RUN_DIR\n"
      "       vidorra-content-generator grab OUTPUT.png\n",
      stderr);
  return 2;
}

int DrawEffects(const QString& outDir, int count, char** ids) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    QImage picture;
    if (!vidorra::content::DrawEffectPicture(ids[i], picture)) {
      std::fprintf(stderr, "no artwork is drawn for \"%s\"\n", ids[i]);
      ok = false;
      continue;
    }
    ok = vidorra::content::WriteIfChanged(outDir + "/" + QString::fromUtf8(ids[i]) + ".png", picture, "PNG") && ok;
  }
  return ok ? 0 : 1;
}

// The thumbnails show a 4:3 cut of the photograph with the face a little above the middle,
// at a size where the face tracker still finds the face.
int CutPhoto(const QString& input, const QString& output) {
  QImage photo(input);
  if (photo.isNull()) {
    std::fprintf(stderr, "cannot read the photograph %s\n", qPrintable(input));
    return 1;
  }
  const double s = photo.width() / 512.0;  // the cut is laid out on the 512-pixel original
  const QImage cut = photo.copy(QRect(int(81 * s), int(12 * s), int(288 * s), int(216 * s)))
                         .scaled(192, 144, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB888);
  return vidorra::content::WriteIfChanged(output, cut, "PNG") ? 0 : 1;
}

// One row per category, each thumbnail with its name under it.
int ContactSheet(const QString& runDir, const QString& output) {
  const QStringList categories = {"Animations", "Distortions", "Filters", "Scenes", "Faces", "Accessories", "Frames"};
  constexpr int kCellW = 168, kCellH = 150, kThumbW = 160, kThumbH = 120, kLabelW = 110, kMaxColumns = 10;
  struct Row {
    QString category;
    QFileInfoList files;
  };
  std::vector<Row> rows;
  int lines = 0;
  for (const QString& category : categories) {
    QDir dir(runDir + "/EffectsBmps/" + category);
    const QFileInfoList files = dir.entryInfoList({"*.bmp"}, QDir::Files, QDir::Name);
    rows.push_back({category, files});
    lines += std::max<int>(1, (static_cast<int>(files.size()) + kMaxColumns - 1) / kMaxColumns);
  }
  QImage sheet(kLabelW + kMaxColumns * kCellW + 8, lines * kCellH + 8, QImage::Format_RGB32);
  sheet.fill(QColor(30, 32, 38));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  int line = 0, count = 0;
  for (const Row& row : rows) {
    p.setPen(QColor(120, 180, 255));
    p.setFont(QFont("DejaVu Sans", 11, QFont::Bold));
    p.drawText(QRect(8, 4 + line * kCellH, kLabelW - 8, kThumbH), Qt::AlignLeft | Qt::AlignVCenter, row.category);
    for (int i = 0; i < row.files.size(); ++i) {
      const int x = kLabelW + (i % kMaxColumns) * kCellW;
      const int y = 4 + (line + i / kMaxColumns) * kCellH;
      const QImage thumb(row.files[i].filePath());
      if (!thumb.isNull()) p.drawImage(QRect(x, y, kThumbW, kThumbH), thumb);
      p.setPen(QColor(230, 230, 235));
      p.setFont(QFont("DejaVu Sans", 8));
      p.drawText(QRect(x, y + kThumbH + 2, kThumbW, 20), Qt::AlignHCenter | Qt::AlignTop, row.files[i].completeBaseName());
      ++count;
    }
    line += std::max<int>(1, (static_cast<int>(row.files.size()) + kMaxColumns - 1) / kMaxColumns);
  }
  p.end();
  if (count == 0) {
    std::fprintf(stderr, "no thumbnails under %s/EffectsBmps\n", qPrintable(runDir));
    return 1;
  }
  return vidorra::content::WriteIfChanged(output, sheet, "PNG") ? 0 : 1;
}

int GrabScreen(const QString& output) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QImage shot = screen != nullptr ? screen->grabWindow(0).toImage() : QImage();
  if (shot.isNull()) {
    std::fprintf(stderr, "cannot grab the screen\n");
    return 1;
  }
  return vidorra::content::WriteIfChanged(output, shot, "PNG") ? 0 : 1;
}

// Only real failures reach standard error; the platform's notices would drown the build log.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  // QPainter's text needs the fonts of a GUI application; the offscreen platform needs no display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietMessages);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  const std::string command = argv[1];
  if (command == "effects") return DrawEffects(QString::fromLocal8Bit(argv[2]), argc - 3, argv + 3);
  if (command == "photo" && argc == 4) return CutPhoto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  if (command == "sheet" && argc == 4) return ContactSheet(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  if (command == "grab" && argc == 3) return GrabScreen(QString::fromLocal8Bit(argv[2]));
  if (command == "skin" && argc == 3) return vidorra::content::DrawSkin(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  return Usage();
}
