/*
 * Draws the skin in code and writes it as picture files, each one at scale 1 and 2 except the
 * program icon. DrawSkin at the end drives everything: for each scale it paints the two window
 * backgrounds first, because every button picture starts as a copy of the background it will
 * cover. Buttons join a control's place and size from the layout tables with a look found by name
 * in kButtons. Icon functions paint around the origin or on a fixed grid and know nothing of the
 * scale, which the picture's device pixel ratio carries. Failures are gathered into one result
 * while the remaining pictures are still written.
 */
#include "content/SkinArt.h"

#include <QConicalGradient>
#include <QFont>
#include <QLinearGradient>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "content/ArtKit.h"
#include "content/ContentFiles.h"
#include "skin/SkinLayout.h"
#include "skin/SkinTheme.h"

namespace vidorra::content {

namespace {

constexpr double kPi = 3.14159265358979;

// The palette below is built from this before main runs, so the drawing functions must not be
// called from another file's static initialiser, which could run before these colours are set.
QColor Colour(theme::Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// The palette: the theme's, shared with the program's style.
const QColor kWindow = Colour(theme::kWindow);
const QColor kBand = Colour(theme::kBand);
const QColor kBandEdge = Colour(theme::kBandEdge);
const QColor kPanel = Colour(theme::kPanel);
const QColor kPanelEdge = Colour(theme::kPanelEdge);
const QColor kWell = Colour(theme::kWell);
const QColor kField = Colour(theme::kField);
const QColor kText = Colour(theme::kText);
const QColor kMuted = Colour(theme::kMuted);
const QColor kAccent = Colour(theme::kAccent);
const QColor kRecord = Colour(theme::kRecord);

// The theme's family at a size in pixels.
QFont Font(int pixels, int weight = QFont::Normal) {
  QFont font(QString::fromLatin1(theme::kFontFamily));
  // Pixels rather than points keep the text independent of the screen's resolution; at scale 2 the
  // painter enlarges it with everything else.
  font.setPixelSize(pixels);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// Every picture is drawn in window pixels; scale 2 makes the @2x companion of the same
// drawing (the painter scales, so the drawing code never sees the difference).
QImage Canvas(int width, int height, const QColor& fill, int scale) {
  // Memory is sized in device pixels, while the ratio keeps the painter in window pixels: a 100 by
  // 50 canvas at scale 2 holds 200 by 100 pixels, yet x still runs from 0 to 100. The format has
  // no alpha, so the fill must cover the whole picture.
  QImage image(width * scale, height * scale, QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  image.fill(fill);
  return image;
}

// A transparent picture drawn at a scale.
QImage ClearCanvas(int width, int height, int scale) {
  // The alpha channel lets the list's own colour show around a category icon. The explicit fill is
  // needed because a new QImage holds uninitialised pixels.
  QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  return image;
}

// "name.ext" at scale 1, "name@2x.ext" at scale 2.
QString ScaledName(const QString& name, int scale) {
  if (scale == 1) return name;
  const int dot = static_cast<int>(name.lastIndexOf('.'));
  return name.left(dot) + QString::fromLatin1(kHiDpiSuffix) + name.mid(dot);
}

// Render hints belong to one painter and start at their defaults, so each new painter on a picture
// needs this call before it draws.
void Begin(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
}

// A one-pixel line around a whole picture.
void Hairline(QPainter& p, int width, int height, const QColor& colour) {
  // A pen is centred on its path, so the half-pixel inset puts the line on whole pixels: at width
  // 100 it runs from 0.5 to 99.5 and covers columns 0 and 99 exactly. On whole coordinates
  // antialiasing would smear it over two columns.
  p.setPen(QPen(colour, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
}

// The box is the outer limit of the panel: moving each side in by half a pixel keeps the border
// inside it. The pen and brush stay set on the painter afterwards.
void Panel(QPainter& p, const QRectF& box, const QColor& fill = kPanel, const QColor& edge = kPanelEdge) {
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// Leaves its own pen and font on the painter, so a caller that draws other text afterwards sets
// both again.
void Caption(QPainter& p, const QRectF& box, const QString& text, int align = Qt::AlignLeft | Qt::AlignVCenter) {
  p.setPen(kMuted);
  p.setFont(Font(theme::kCaptionSize, QFont::DemiBold));
  p.drawText(box, align, text.toUpper());
}

// The lens mark of the program: a ring with a lens and a red recording dot.
void LensMark(QPainter& p, const QRectF& box) {
  const QPointF c = box.center();
  // Every measure below is a share of half the width, so the mark looks alike at any size,
  // provided the box is square. For a 36-pixel box r is 18: the white disc has a radius of 11.16,
  // the lens 7.92 and the red dot 2.88. The parts are painted from back to front.
  const double r = box.width() / 2;
  QLinearGradient body(box.topLeft(), box.bottomRight());
  body.setColorAt(0, QColor(92, 170, 255));
  body.setColorAt(1, QColor(126, 82, 240));
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  p.drawRoundedRect(box, r * 0.45, r * 0.45);
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawEllipse(c, r * 0.62, r * 0.62);
  // The gradient's centre sits up and to the left, which makes the lens look round. Its far rim
  // lies about 0.61 r from that centre, beyond the gradient's 0.5 r, and there the last, dark
  // colour simply continues.
  QRadialGradient lens(c + QPointF(-r * 0.12, -r * 0.12), r * 0.5);
  lens.setColorAt(0, QColor(70, 90, 140));
  lens.setColorAt(1, QColor(16, 20, 36));
  p.setBrush(lens);
  p.drawEllipse(c, r * 0.44, r * 0.44);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(c + QPointF(-r * 0.16, -r * 0.16), r * 0.11, r * 0.11);
  p.setBrush(kRecord);
  p.drawEllipse(QPointF(box.right() - r * 0.32, box.top() + r * 0.32), r * 0.16, r * 0.16);
}

// Searches the main window's table only, not the select dialog's. The first entry with the id is
// returned, or nullptr when there is none.
const SkinControl* Control(int id) {
  for (const SkinControl& c : kMainWindowLayout) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// The control's box grown by the margin on all four sides: with a margin of 5 it starts 5 pixels
// further left and up and is 10 wider and higher. The id must be in the main window's layout.
QRectF Around(int id, double margin) {
  const SkinControl* c = Control(id);
  return QRectF(c->x - margin, c->y - margin, c->width + 2 * margin, c->height + 2 * margin);
}

// All coordinates are window pixels. Those of the captions and panels are fixed numbers, so a
// control moved in the layout table needs its surroundings moved here too; only the preview's well
// follows the table. The button pictures are cut from the result, so whatever is painted under a
// button also shows at its corners.
QImage MainBackground(int scale) {
  QImage image = Canvas(kMainWindowWidth, kMainWindowHeight, kWindow, scale);
  QPainter p(&image);
  Begin(p);
  // Title band: the program paints its title here; its top corners are the window's rounded ones.
  QLinearGradient title(0, 0, 0, 27);
  title.setColorAt(0, QColor(40, 45, 56));
  // The gradient ends in the colour of the tool band, so the two meet at y = 27 without a seam.
  title.setColorAt(1, kBand);
  p.fillRect(QRectF(0, 0, kMainWindowWidth, 27), title);
  p.fillRect(QRectF(0, 27, kMainWindowWidth, 63), kBand);
  p.fillRect(QRectF(0, 90, kMainWindowWidth, 1), kBandEdge);
  p.fillRect(QRectF(0, 0, kMainWindowWidth, 1), QColor(70, 78, 94));
  // The mark and the name beside the tool buttons.
  LensMark(p, QRectF(624, 36, 36, 36));
  p.setPen(kText);
  p.setFont(Font(theme::kBrandSize, QFont::Bold));
  p.drawText(QRectF(670, 32, 200, 28), Qt::AlignLeft | Qt::AlignVCenter, "Vidorra");
  p.setPen(kMuted);
  p.setFont(Font(theme::kSmallSize));
  p.drawText(QRectF(671, 58, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, "webcam studio");
  // The preview well.
  Panel(p, Around(kIdPreview, 5), kWell, kPanelEdge);
  // Recorded files with their heading, clock and folder buttons.
  Panel(p, QRectF(8, 468, 494, 182));
  Caption(p, QRectF(18, 470, 300, 18), "Recordings and snapshots");
  // The clock's caption; the program blinks a red dot between it and the clock while recording.
  Caption(p, QRectF(18, 625, 90, 20), "Time");
  // Effects: categories, thumbnails, the current effects and the paint tools.
  Panel(p, QRectF(512, 94, 430, 330));
  // The three panels on the right are stacked 4 pixels apart: 94 + 330 = 424, then 428 + 138 =
  // 566, then 570 + 80 = 650. The recordings panel also ends at 650, 4 pixels above the status
  // band at 654.
  Panel(p, QRectF(512, 428, 430, 138));
  Panel(p, QRectF(512, 570, 430, 80));
  Caption(p, QRectF(604, 572, 200, 18), "Paint");
  Caption(p, QRectF(636, 596, 200, 16), "Brush size");
  // Status band: the program paints its status text here.
  p.fillRect(QRectF(0, 654, kMainWindowWidth, kMainWindowHeight - 654), kBand);
  p.fillRect(QRectF(0, 654, kMainWindowWidth, 1), kBandEdge);
  p.setPen(kMuted);
  p.setFont(Font(theme::kCaptionSize));
  p.drawText(QRectF(560, 656, 372, 22), Qt::AlignRight | Qt::AlignVCenter,
             "Space: snapshot  ·  R: record  ·  F11: full screen");
  // The outline comes last, since the bands reach the window's sides and would paint over it.
  Hairline(p, kMainWindowWidth, kMainWindowHeight, QColor(56, 62, 76));
  return image;
}

// Works like the main background: DrawSkin cuts the dialog's buttons out of this picture, so the
// band behind them has to be painted here.
QImage SelectBackground(int scale) {
  QImage image = Canvas(kSelectDialogWidth, kSelectDialogHeight, kPanel, scale);
  QPainter p(&image);
  Begin(p);
  // The main window's look: a title band for the dialog's title, the accent under it, the
  // prompt on the panel and the buttons on a band of their own.
  QLinearGradient title(0, 0, 0, 28);
  title.setColorAt(0, QColor(40, 45, 56));
  title.setColorAt(1, kBand);
  p.fillRect(QRectF(0, 0, kSelectDialogWidth, 28), title);
  p.fillRect(QRectF(0, 28, kSelectDialogWidth, 2), kAccent);
  p.fillRect(QRectF(0, 186, kSelectDialogWidth, kSelectDialogHeight - 186), kBand);
  p.fillRect(QRectF(0, 186, kSelectDialogWidth, 1), kBandEdge);
  // A camera drawing on the right of the prompt.
  const QPointF c(400, 106);
  p.setPen(QPen(kPanelEdge, 1));
  p.setBrush(kWindow);
  // The disc covers y from 54 to 158, which keeps it clear of the accent line ending at 30 and the
  // button band starting at 186. The 60-pixel mark fits inside: half its diagonal is about 42,
  // less than the radius of 52.
  p.drawEllipse(c, 52, 52);
  LensMark(p, QRectF(c.x() - 30, c.y() - 30, 60, 60));
  Hairline(p, kSelectDialogWidth, kSelectDialogHeight, QColor(56, 62, 76));
  return image;
}

QImage ListBackground(int scale) {
  QImage image = Canvas(kFileListBackgroundWidth, kFileListBackgroundHeight, kField, scale);
  QPainter p(&image);
  Begin(p);
  // The list shows this below its header while it is empty; the program writes where the
  // captures go under the two lines.
  const QPointF c(kFileListBackgroundWidth / 2.0, 20);
  p.setPen(QPen(QColor(62, 68, 82), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(c.x() - 16, c.y() - 10, 24, 20), 4, 4);
  QPolygonF lens;
  // The lens widens away from the body, from 8 pixels high at x + 10 to 18 at x + 20. The body
  // ends at x + 8, which leaves a narrow gap between them.
  lens << QPointF(c.x() + 10, c.y() - 4) << QPointF(c.x() + 20, c.y() - 9) << QPointF(c.x() + 20, c.y() + 9)
       << QPointF(c.x() + 10, c.y() + 4);
  p.drawPolygon(lens);
  p.setPen(QColor(150, 158, 174));
  p.setFont(Font(theme::kSmallSize, QFont::DemiBold));
  p.drawText(QRectF(0, 36, kFileListBackgroundWidth, 18), Qt::AlignCenter, "No recordings or snapshots yet");
  p.setPen(kMuted);
  p.setFont(Font(theme::kCaptionSize));
  p.drawText(QRectF(0, 55, kFileListBackgroundWidth, 16), Qt::AlignCenter,
             "Press Record or Snapshot: your captures appear here");
  return image;
}

// ---- Button icons, drawn in a square of side s centred at the origin, in colour ink ----

using Icon = std::function<void(QPainter&, double s, const QColor& ink)>;

// Round caps reach half the pen's width beyond each end of a line, so an icon's strokes extend a
// little past the coordinates given. Widths are shares of s: 0.1 at s = 24 is 2.4 pixels.
QPen Stroke(const QColor& ink, double width) { return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// In all these icons y grows downwards, so negative values lie above the centre. The stem starts
// at 0.26 s, which is the bottom of the ring: -0.08 + 0.34.
void WebcamIcon(QPainter& p, double s, const QColor& ink) {
  p.setPen(Stroke(ink, s * 0.09));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(0, -s * 0.08), s * 0.34, s * 0.34);
  p.setBrush(ink);
  p.drawEllipse(QPointF(0, -s * 0.08), s * 0.12, s * 0.12);
  p.drawLine(QPointF(-s * 0.2, s * 0.42), QPointF(s * 0.2, s * 0.42));
  p.drawLine(QPointF(0, s * 0.26), QPointF(0, s * 0.42));
}

// Takes no notice of the ink, so the dot stays red when the button is hovered or pressed.
void RecordIcon(QPainter& p, double s, const QColor&) {
  p.setPen(Qt::NoPen);
  p.setBrush(kRecord);
  p.drawEllipse(QPointF(0, 0), s * 0.36, s * 0.36);
  p.setBrush(QColor(255, 255, 255, 70));
  p.drawEllipse(QPointF(-s * 0.1, -s * 0.12), s * 0.12, s * 0.09);
}

void StopIcon(QPainter& p, double s, const QColor& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRoundedRect(QRectF(-s * 0.3, -s * 0.3, s * 0.6, s * 0.6), s * 0.08, s * 0.08);
}

void SnapIcon(QPainter& p, double s, const QColor& ink) {
  p.setPen(Stroke(ink, s * 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(-s * 0.44, -s * 0.26, s * 0.88, s * 0.62), s * 0.1, s * 0.1);
  p.drawLine(QPointF(-s * 0.14, -s * 0.36), QPointF(s * 0.14, -s * 0.36));
  p.drawEllipse(QPointF(0, s * 0.05), s * 0.17, s * 0.17);
}

void EffectIcon(QPainter& p, double s, const QColor& ink) {
  p.setPen(Stroke(ink, s * 0.1));
  p.drawLine(QPointF(-s * 0.36, s * 0.36), QPointF(s * 0.12, -s * 0.12));
  p.setPen(Qt::NoPen);
  // The stars keep this yellow in every button state; only the wand follows the ink.
  p.setBrush(QColor(255, 214, 90));
  p.drawPath(StarPath(QPointF(s * 0.22, -s * 0.22), s * 0.2, s * 0.07, 4));
  p.drawPath(StarPath(QPointF(-s * 0.2, -s * 0.3), s * 0.1, s * 0.035, 4));
  p.drawPath(StarPath(QPointF(s * 0.32, s * 0.18), s * 0.09, s * 0.03, 4));
}

// The brush is laid out upright with its tip downwards, then turned 45 degrees clockwise, which
// points the tip to the lower left. Handle, collar and bristles follow each other down the y axis,
// the handle running on slightly under the collar so that no gap opens. The painter's state is put
// back because the rotation would otherwise turn whatever is drawn next.
void BrushShape(QPainter& p, double s, const QColor& ink, const QColor& tip) {
  p.save();
  p.rotate(45);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRoundedRect(QRectF(-s * 0.06, -s * 0.5, s * 0.12, s * 0.55), s * 0.05, s * 0.05);
  p.setBrush(ink.darker(130));
  p.drawRect(QRectF(-s * 0.09, s * 0.02, s * 0.18, s * 0.1));
  QPainterPath bristles;
  bristles.moveTo(-s * 0.1, s * 0.12);
  bristles.lineTo(s * 0.1, s * 0.12);
  bristles.quadTo(s * 0.1, s * 0.38, 0, s * 0.5);
  bristles.quadTo(-s * 0.1, s * 0.38, -s * 0.1, s * 0.12);
  p.setBrush(tip);
  p.drawPath(bristles);
  p.restore();
}

void PaintIcon(QPainter& p, double s, const QColor& ink) { BrushShape(p, s, ink, QColor(255, 120, 90)); }

void HomeIcon(QPainter& p, double s, const QColor& ink) {
  p.setPen(Stroke(ink, s * 0.09));
  p.setBrush(Qt::NoBrush);
  QPolygonF roof;
  roof << QPointF(-s * 0.42, 0) << QPointF(0, -s * 0.38) << QPointF(s * 0.42, 0);
  p.drawPolyline(roof);
  p.drawRect(QRectF(-s * 0.28, -s * 0.08, s * 0.56, s * 0.44));
  p.setBrush(ink);
  // The door ends at 0.36 s, level with the foot of the walls: 0.12 + 0.24 and -0.08 + 0.44.
  p.drawRect(QRectF(-s * 0.07, s * 0.12, s * 0.14, s * 0.24));
}

void GearIcon(QPainter& p, double s, const QColor& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  for (int i = 0; i < 8; ++i) {
    // Each tooth starts from the unrotated state, so i * 45 is its full angle; without the save
    // and restore the turns would add up. A tooth spans 0.22 to 0.42 s from the centre and so
    // overlaps the disc of 0.28 s, leaving no gap.
    p.save();
    p.rotate(i * 45);
    p.drawRect(QRectF(-s * 0.07, -s * 0.42, s * 0.14, s * 0.2));
    p.restore();
  }
  p.drawEllipse(QPointF(0, 0), s * 0.28, s * 0.28);
  // The hole is a disc in the band's colour rather than a real opening, so it does not take on the
  // button's hover or pressed colour.
  p.setBrush(kBand);
  p.drawEllipse(QPointF(0, 0), s * 0.11, s * 0.11);
}

void TrayIcon(QPainter& p, double s, const QColor& ink) {
  p.setPen(Stroke(ink, s * 0.1));
  p.drawLine(QPointF(0, -s * 0.34), QPointF(0, s * 0.1));
  p.drawLine(QPointF(-s * 0.16, -s * 0.06), QPointF(0, s * 0.1));
  p.drawLine(QPointF(s * 0.16, -s * 0.06), QPointF(0, s * 0.1));
  p.drawLine(QPointF(-s * 0.34, s * 0.32), QPointF(s * 0.34, s * 0.32));
}

void MiniIcon(QPainter& p, double s, const QColor& ink) {
  p.setPen(Stroke(ink, s * 0.1));
  p.drawLine(QPointF(-s * 0.28, s * 0.2), QPointF(s * 0.28, s * 0.2));
}

void CloseIcon(QPainter& p, double s, const QColor& ink) {
  p.setPen(Stroke(ink, s * 0.1));
  p.drawLine(QPointF(-s * 0.24, -s * 0.24), QPointF(s * 0.24, s * 0.24));
  p.drawLine(QPointF(-s * 0.24, s * 0.24), QPointF(s * 0.24, -s * 0.24));
}

void EraseIcon(QPainter& p, double s, const QColor& ink) {
  p.save();
  p.rotate(-35);
  p.setPen(Stroke(ink, s * 0.07));
  p.setBrush(QColor(255, 150, 170));
  p.drawRoundedRect(QRectF(-s * 0.36, -s * 0.18, s * 0.72, s * 0.36), s * 0.06, s * 0.06);
  p.setBrush(ink);
  p.drawRect(QRectF(-s * 0.36, -s * 0.18, s * 0.26, s * 0.36));
  p.restore();
}

void ClearPaintIcon(QPainter& p, double s, const QColor& ink) {
  p.setPen(Stroke(ink, s * 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(-s * 0.36, -s * 0.26), QPointF(s * 0.36, -s * 0.26));
  p.drawLine(QPointF(-s * 0.1, -s * 0.36), QPointF(s * 0.1, -s * 0.36));
  QPolygonF bin;
  bin << QPointF(-s * 0.27, -s * 0.18) << QPointF(-s * 0.21, s * 0.4) << QPointF(s * 0.21, s * 0.4)
      << QPointF(s * 0.27, -s * 0.18);
  // An open line rather than a polygon, so no stroke closes the top of the bin beneath its lid.
  p.drawPolyline(bin);
  p.drawLine(QPointF(-s * 0.08, -s * 0.06), QPointF(-s * 0.06, s * 0.28));
  p.drawLine(QPointF(s * 0.08, -s * 0.06), QPointF(s * 0.06, s * 0.28));
}

void ColorIcon(QPainter& p, double s, const QColor&) {
  QConicalGradient wheel(QPointF(0, 0), 90);
  const QColor hues[] = {QColor(255, 60, 60), QColor(255, 220, 40), QColor(60, 220, 90), QColor(40, 200, 255),
                         QColor(80, 90, 255), QColor(230, 70, 230), QColor(255, 60, 60)};
  // Seven stops at 0, 1/6 and so on up to 1. The first and last are the same red, which closes the
  // wheel without a visible edge where the gradient starts, at the top.
  for (int i = 0; i < 7; ++i) wheel.setColorAt(i / 6.0, hues[i]);
  p.setPen(QPen(QColor(255, 255, 255, 200), s * 0.05));
  p.setBrush(wheel);
  p.drawEllipse(QPointF(0, 0), s * 0.38, s * 0.38);
}

// The diameter is in window pixels and the icon size is ignored, so the dots keep their relative
// widths whatever the size of the button. It is captured by value because the returned function
// outlives this call.
Icon DotIcon(double diameter) {
  return [diameter](QPainter& p, double, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(0, 0), diameter / 2, diameter / 2);
  };
}

void FolderIcon(QPainter& p, double s, const QColor& ink) {
  QPainterPath folder;
  folder.moveTo(-s * 0.44, -s * 0.3);
  folder.lineTo(-s * 0.1, -s * 0.3);
  folder.lineTo(0, -s * 0.18);
  folder.lineTo(s * 0.44, -s * 0.18);
  folder.lineTo(s * 0.44, s * 0.34);
  folder.lineTo(-s * 0.44, s * 0.34);
  folder.closeSubpath();
  p.setPen(Stroke(ink, s * 0.08));
  p.setBrush(QColor(255, 196, 70));
  p.drawPath(folder);
}

// A button's state.
enum class State { kNormal, kHover, kPressed };

// The base is the key that a control's skinBase must equal. Icon, label and the control's height
// together decide the arrangement in Button: an icon without a label is centred alone on a low
// button, and a label without an icon is centred as text.
struct ButtonArt {
  const char* base;
  Icon icon;           // may be empty: text only
  const char* label;   // under the icon (tool buttons), beside it (wide buttons) or alone
  bool primary;        // the accent look (OK)
};

// The order has no effect, as entries are found by name. A control in a layout whose name is
// absent here makes DrawSkin report it and return false, so a new skinned control needs an entry.
const ButtonArt kButtons[] = {
    {"tray", TrayIcon, "", false},
    {"mini", MiniIcon, "", false},
    {"close", CloseIcon, "", false},
    {"webcam", WebcamIcon, "Webcam", false},
    {"record", RecordIcon, "Record", false},
    {"record_stop", StopIcon, "Stop", false},
    {"snap", SnapIcon, "Snapshot", false},
    {"effect", EffectIcon, "Effects", false},
    {"paint", PaintIcon, "Paint", false},
    {"home", HomeIcon, "Website", false},
    {"setting", GearIcon, "Settings", false},
    {"delete", nullptr, "Delete", false},
    {"removeall", nullptr, "Clear", false},
    {"brush", PaintIcon, "", false},
    {"erase", EraseIcon, "", false},
    {"clearpaint", ClearPaintIcon, "", false},
    {"color", ColorIcon, "", false},
    {"brush1", DotIcon(2), "", false},
    {"brush2", DotIcon(4), "", false},
    {"brush3", DotIcon(6), "", false},
    {"brush4", DotIcon(9), "", false},
    {"brush5", DotIcon(13), "", false},
    {"brush6", DotIcon(18), "", false},
    {"open_folder", FolderIcon, "Open folder", false},
    {"change_folder", FolderIcon, "Change folder", false},
    {"cancel", nullptr, "Cancel", false},
    {"ok", nullptr, "OK", true},
};

// The match is exact, including case. The name must not be null; DrawSkin skips controls without
// one before asking.
const ButtonArt* FindButton(const char* base) {
  for (const ButtonArt& b : kButtons) {
    if (std::strcmp(b.base, base) == 0) return &b;
  }
  return nullptr;
}

// One state of a button over the part of the background it covers, so its rounded corners
// blend into the window.
QImage Button(const SkinControl& control, const ButtonArt& art, State state, const QImage& background) {
  // The scale is taken from the background, so the button always matches the picture it is cut
  // from.
  const int scale = static_cast<int>(background.devicePixelRatio());
  // Copying works in device pixels, unlike painting, hence the factors: at scale 2 a control at x
  // = 10 is cut from pixel 20. The ratio is then set so that the code below can use window pixels
  // again.
  QImage image = background.copy(control.x * scale, control.y * scale, control.width * scale, control.height * scale);
  image.setDevicePixelRatio(scale);
  QPainter p(&image);
  Begin(p);
  const QRectF box(0.5, 0.5, control.width - 1, control.height - 1);
  // Low buttons get smaller corners: a height of 20 gives a radius of 5, and from 24 upwards it
  // stays at 6.
  const double radius = std::min(6.0, control.height / 4.0);
  // The close button looks like the others at rest and turns red only when hovered or pressed.
  const bool closeButton = std::strcmp(art.base, "close") == 0;
  QColor top, bottom, edge, ink = kText;
  switch (state) {
    case State::kNormal:
      top = art.primary ? QColor(62, 140, 240) : QColor(44, 49, 60);
      bottom = art.primary ? QColor(44, 112, 214) : QColor(35, 39, 48);
      edge = art.primary ? QColor(40, 96, 190) : QColor(58, 65, 80);
      ink = art.primary ? QColor(255, 255, 255) : kText;
      break;
    case State::kHover:
      top = art.primary ? QColor(92, 166, 255) : (closeButton ? QColor(220, 70, 70) : QColor(56, 64, 80));
      bottom = art.primary ? QColor(62, 136, 236) : (closeButton ? QColor(190, 50, 50) : QColor(45, 51, 64));
      edge = closeButton ? QColor(240, 110, 110) : kAccent;
      ink = QColor(255, 255, 255);
      break;
    case State::kPressed:
      // Apart from the close button, all buttons share this blue when pressed, the primary one
      // included. It runs from darker to lighter, the reverse of the other states, so the face
      // looks pushed in.
      top = closeButton ? QColor(160, 40, 40) : QColor(28, 86, 168);
      bottom = closeButton ? QColor(140, 30, 30) : QColor(32, 100, 190);
      edge = QColor(120, 185, 255);
      ink = QColor(255, 255, 255);
      break;
  }
  QLinearGradient fill(0, 0, 0, control.height);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(box, radius, radius);
  // A faint light line just under the top edge makes the face look raised, so the pressed state
  // goes without it. It stops short of both ends by the radius to stay off the rounded corners.
  if (state != State::kPressed) {
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.drawLine(QPointF(radius, 1.5), QPointF(control.width - radius, 1.5));
  }
  const double shift = state == State::kPressed ? 1.0 : 0.0;
  // Only the icon and label move, down and right by one pixel, because the face has already been
  // painted.
  p.translate(shift, shift);
  const QString label = QString::fromUtf8(art.label);
  // From a height of 40 there is room for two rows: the 24-pixel icon centred at y = 17 takes 5 to
  // 29, and the label's row takes 31 to 45.
  const bool tall = control.height >= 40;
  if (art.icon && tall) {  // tool button: icon above its name
    const double s = 24;
    p.save();
    p.translate(control.width / 2.0, 17);
    art.icon(p, s, ink);
    p.restore();
    p.setPen(ink);
    p.setFont(Font(theme::kLabelSize, QFont::DemiBold));
    p.drawText(QRectF(0, 31, control.width, 14), Qt::AlignHCenter | Qt::AlignVCenter, label);
  } else if (art.icon && !label.isEmpty()) {  // wide button: icon beside its name
    // For a height of 20, s is 14: the icon covers x from 4 to 18, and the label is centred
    // between x = 20 and one pixel short of the right edge.
    const double s = control.height * 0.7;
    p.save();
    p.translate(4 + s / 2, control.height / 2.0);
    art.icon(p, s, ink);
    p.restore();
    p.setPen(ink);
    p.setFont(Font(theme::kLabelSize, QFont::DemiBold));
    p.drawText(QRectF(s + 6, 0, control.width - s - 7, control.height), Qt::AlignCenter, label);
  } else if (art.icon) {  // small square button: the icon alone
    // Nothing is drawn after this icon, so the moved origin need not be restored. The smaller side
    // sets the size, which keeps the icon inside a button that is not square.
    p.translate(control.width / 2.0, control.height / 2.0);
    art.icon(p, std::min(control.width, control.height) * 0.78, ink);
  } else {
    p.setPen(ink);
    p.setFont(Font(control.height >= 30 ? theme::kBodySize : theme::kCaptionSize, QFont::DemiBold));
    p.drawText(QRectF(0, 0, control.width, control.height), Qt::AlignCenter, label);
  }
  return image;
}

// ---- Category icons (they carry their own colours, legible on the dark list and the accent) ----

using CategoryIcon = void (*)(QPainter&);

// Unlike the button icons, these use fixed coordinates from the top left, laid out around a centre
// near 18. They do not adapt to kCategoryIconSize, so a change of that constant means redrawing
// them.
void AnimationsIcon(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 190, 40));
  p.drawPath(StarPath(QPointF(15, 17), 12, 5, 5));
  p.setBrush(QColor(255, 90, 140));
  p.drawPath(StarPath(QPointF(28, 8), 6, 2.4, 5));
  p.setBrush(QColor(90, 170, 255));
  p.drawPath(StarPath(QPointF(28, 28), 5, 2, 5));
}

void DistortionsIcon(QPainter& p) {
  p.setPen(QPen(QColor(120, 80, 230), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 4; ++i) {
    QPainterPath wave;
    const double y = 7 + i * 7.5;
    wave.moveTo(3, y);
    wave.cubicTo(12, y - 6, 22, y + 6, 33, y);
    p.drawPath(wave);
  }
}

void FiltersIcon(QPainter& p) {
  p.setPen(Qt::NoPen);
  // Multiplying darkens the discs where they overlap, like stacked colour filters; on the empty
  // canvas each keeps its own colour. The mode is not reset, which is harmless because DrawSkin
  // gives every icon its own painter.
  p.setCompositionMode(QPainter::CompositionMode_Multiply);
  p.setBrush(QColor(255, 90, 90, 220));
  p.drawEllipse(QPointF(13, 13), 10, 10);
  p.setBrush(QColor(80, 200, 120, 220));
  p.drawEllipse(QPointF(23, 13), 10, 10);
  p.setBrush(QColor(80, 140, 255, 220));
  p.drawEllipse(QPointF(18, 23), 10, 10);
}

void ScenesIcon(QPainter& p) {
  p.setPen(QPen(QColor(150, 100, 40), 3));
  p.setBrush(QColor(150, 210, 255));
  p.drawRect(QRectF(4, 6, 28, 24));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 160, 80));
  QPolygonF hills;
  // The outer corners meet the inner edge of the picture frame: its 3-pixel line reaches 1.5
  // inwards, so the left side 4 becomes 5.5, the right 32 becomes 30.5 and the bottom 30 becomes
  // 28.5.
  hills << QPointF(5.5, 28.5) << QPointF(14, 16) << QPointF(20, 23) << QPointF(25, 18) << QPointF(30.5, 28.5);
  p.drawPolygon(hills);
  p.setBrush(QColor(255, 210, 60));
  p.drawEllipse(QPointF(25, 12), 3, 3);
}

void FacesIcon(QPainter& p) {
  QPainterPath mask;
  mask.moveTo(3, 14);
  mask.cubicTo(10, 9, 16, 10, 18, 14);
  mask.cubicTo(20, 10, 26, 9, 33, 14);
  mask.cubicTo(33, 24, 24, 27, 20, 24);
  mask.lineTo(16, 24);
  // This curve ends at the starting point, which closes the outline without a separate call.
  mask.cubicTo(12, 27, 3, 24, 3, 14);
  p.setPen(QPen(QColor(90, 30, 120), 1.5));
  p.setBrush(QColor(170, 70, 220));
  p.drawPath(mask);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(11, 17), 3.5, 2.5);
  p.drawEllipse(QPointF(25, 17), 3.5, 2.5);
}

void AccessoriesIcon(QPainter& p) {
  // A top hat, grey enough to stand out on the dark list.
  p.setPen(QPen(QColor(180, 186, 200), 1.5));
  p.setBrush(QColor(78, 84, 100));
  p.drawRect(QRectF(10, 5, 16, 20));
  // The brim is painted after the crown and hides its lower end, as the crown reaches y = 25 and
  // the brim starts at 22.
  p.drawEllipse(QRectF(3, 22, 30, 8));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 40, 60));
  p.drawRect(QRectF(10.5, 19, 15, 4));
}

void FramesIcon(QPainter& p) {
  QLinearGradient gold(0, 0, 36, 36);
  gold.setColorAt(0, QColor(250, 215, 110));
  gold.setColorAt(1, QColor(180, 120, 30));
  QPainterPath frame;
  frame.addRect(QRectF(4, 4, 28, 28));
  QPainterPath hole;
  hole.addRect(QRectF(10, 10, 16, 16));
  p.setPen(QPen(QColor(120, 80, 10), 1));
  p.setBrush(gold);
  // Cutting the hole out of the path leaves it transparent, so the list's colour shows through the
  // frame.
  p.drawPath(frame.subtracted(hole));
}

// The name becomes part of the file name, after kCategoryIconPrefix, so renaming an entry renames
// its picture.
const std::pair<const char*, CategoryIcon> kCategoryIcons[] = {
    {"animations", AnimationsIcon}, {"distortions", DistortionsIcon}, {"filters", FiltersIcon},
    {"scenes", ScenesIcon},         {"faces", FacesIcon},             {"accessories", AccessoriesIcon},
    {"frames", FramesIcon},
};

QImage ProgramIcon(int size) {
  return Still(size, size, [size](QPainter& p) {
    // A margin of 6 percent on each side: at 256 it is 15.36, which leaves 225.28 for the mark.
    const double m = size * 0.06;
    LensMark(p, QRectF(m, m, size - 2 * m, size - 2 * m));
  });
}

}  // namespace

bool DrawSkin(const QString& runDir) {
  const QString skinDir = runDir + "/" + kSkinFolderName + "/";
  bool ok = true;
  auto write = [&](const QString& name, int scale, const QImage& image, const char* format) {
    // The write comes before "&& ok" on purpose: with the operands swapped, the first failure
    // would stop all later pictures from being written.
    ok = WriteIfChanged(skinDir + ScaledName(name, scale), image, format) && ok;
  };
  for (int scale : {1, 2}) {
    // Both backgrounds are kept for the rest of this pass, because the buttons are cut from them.
    // They have to be of the same scale as the buttons being drawn.
    const QImage main = MainBackground(scale);
    const QImage select = SelectBackground(scale);
    write(kMainBackgroundFile, scale, main, "BMP");
    write(kSelectBackgroundFile, scale, select, "BMP");
    write(kFileListBackgroundFile, scale, ListBackground(scale), "BMP");
    // A generic parameter accepts both layout tables, whatever the length of each. The background
    // passed must belong to the same window as the table, since the controls' positions refer to
    // it.
    auto buttons = [&](const auto& layout, const QImage& background) {
      for (const SkinControl& control : layout) {
        // No skinBase means that the control has no pictures of its own.
        if (control.skinBase == nullptr) continue;
        const ButtonArt* art = FindButton(control.skinBase);
        if (art == nullptr) {
          // The loop over scales reaches this twice, so a missing entry is reported once per
          // scale. The other buttons are still drawn.
          std::fprintf(stderr, "no button art for \"%s\"\n", control.skinBase);
          ok = false;
          continue;
        }
        // The order must match kSkinStateSuffixes, because the same index picks the state and the
        // file name's ending.
        const State states[3] = {State::kNormal, State::kHover, State::kPressed};
        for (int i = 0; i < 3; ++i) {
          write(QString::fromLatin1(control.skinBase) + kSkinStateSuffixes[i], scale,
                Button(control, *art, states[i], background), "BMP");
        }
      }
    };
    buttons(kMainWindowLayout, main);
    buttons(kSelectDialogLayout, select);
    for (const auto& [name, draw] : kCategoryIcons) {
      QImage icon = ClearCanvas(kCategoryIconSize, kCategoryIconSize, scale);
      QPainter p(&icon);
      Begin(p);
      draw(p);
      // The painter lives until the end of the loop body, so it is closed by hand before the
      // picture is handed on for writing. PNG is used here because these icons need their
      // transparency.
      p.end();
      write(QString::fromLatin1(kCategoryIconPrefix) + name + ".png", scale, icon, "PNG");
    }
  }
  // Written once, outside the loop over scales, and into the run folder itself rather than the
  // skin folder.
  ok = WriteIfChanged(runDir + "/" + kProgramIconFile, ProgramIcon(256), "PNG") && ok;
  return ok;
}

}  // namespace vidorra::content
