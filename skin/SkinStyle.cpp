/*
 * Puts one dark look on everything Qt draws itself, using the colours, font family and sizes of
 * the theme. Colours travel two ways: as QColor values into a palette, and as CSS text into a
 * style sheet whose $-placeholders are filled in by plain text replacement. ApplySkinStyle joins
 * the parts and hands them to the application once, marking the application object so that a
 * repeated call returns early. DrawFocusRing stands apart from that and paints straight from the
 * theme on whatever painter it is given.
 */
#include "skin/SkinStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>

namespace vidorra {
namespace {

// Writes a colour as style sheet text without an alpha part, so sheet colours are opaque: kText
// becomes "rgb(222, 226, 234)".
QString Css(theme::Rgb rgb) { return QStringLiteral("rgb(%1, %2, %3)").arg(rgb.red).arg(rgb.green).arg(rgb.blue); }

}  // namespace

QColor ThemeColour(theme::Rgb rgb, int alpha) { return QColor(rgb.red, rgb.green, rgb.blue, alpha); }

// The size is in pixels, not points, so the screen's DPI setting does not scale it; it must be
// above zero. The weight is cast unchecked and has to be on QFont's own scale.
QFont ThemeFont(int pixelSize, int weight) {
  QFont font(QString::fromLatin1(theme::kFontFamily));
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

QPalette SkinPalette() {
  using namespace theme;
  QPalette palette;
  // Despite its name it fills three groups: Active, Inactive and Disabled. A role set only through
  // it therefore looks the same in a disabled widget.
  auto both = [&palette](QPalette::ColorRole role, const QColor& colour) {
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    palette.setColor(QPalette::Disabled, role, colour);
  };
  both(QPalette::Window, ThemeColour(kBand));
  both(QPalette::WindowText, ThemeColour(kText));
  both(QPalette::Base, ThemeColour(kField));
  both(QPalette::AlternateBase, ThemeColour(kPanel));
  both(QPalette::Text, ThemeColour(kText));
  both(QPalette::Button, ThemeColour(kRaised));
  both(QPalette::ButtonText, ThemeColour(kText));
  both(QPalette::BrightText, ThemeColour(kRecord));
  both(QPalette::Highlight, ThemeColour(kAccent));
  both(QPalette::HighlightedText, ThemeColour(kOnAccent));
  both(QPalette::ToolTipBase, ThemeColour(kBand));
  both(QPalette::ToolTipText, ThemeColour(kText));
  both(QPalette::PlaceholderText, ThemeColour(kMuted));
  both(QPalette::Link, ThemeColour(kAccent));
  both(QPalette::LinkVisited, ThemeColour(kAccent));
  both(QPalette::Light, ThemeColour(kRaisedEdge));
  both(QPalette::Midlight, ThemeColour(kBandEdge));
  both(QPalette::Mid, ThemeColour(kPanelEdge));
  both(QPalette::Dark, ThemeColour(kField));
  both(QPalette::Shadow, ThemeColour(kWell));
  // Has to come after the calls above, which write the Disabled group as well. Disabled Text, for
  // example, is first 222, 226, 234 and only here becomes the muted 128, 136, 152.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, ThemeColour(kMuted));
  }
  return palette;
}

QString SkinStyleSheet() {
  using namespace theme;
  const int r = kCornerRadius;
  // Each $name used in the sheet needs an entry in the table below, or it stays in the text as it
  // is. Among rules of equal weight the later one wins, so :pressed follows :hover and
  // :default:pressed follows :default. The focused button's border grows from 1 to 2 px while its
  // padding shrinks from 5 and 16 to 4 and 15, so border plus padding stays 6 and 17 px and the
  // label does not shift.
  QString sheet = QStringLiteral(R"(
QToolTip { color: $text; background: $band; border: 1px solid $raisedEdge; padding: 4px 6px; }
QMenu { color: $text; background: $band; border: 1px solid $raisedEdge; padding: 4px; }
QMenu::item { padding: 5px 24px 5px 24px; border-radius: 4px; }
QMenu::item:selected { color: $onAccent; background: $accent; }
QMenu::item:disabled { color: $muted; }
QMenu::separator { height: 1px; background: $bandEdge; margin: 4px 8px; }
QPushButton { color: $text; background: $raised; border: 1px solid $raisedEdge; border-radius: ${r}px;
              padding: 5px 16px; min-width: 64px; }
QPushButton:hover { border-color: $accent; }
QPushButton:focus { border: 2px solid $accent; padding: 4px 15px; }
QPushButton:pressed { background: $accentDark; }
QPushButton:default { color: $onAccent; background: $accent; border-color: $accent; }
QPushButton:default:pressed { background: $accentDark; }
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QComboBox { color: $text; background: $field; border: 1px solid $raisedEdge; border-radius: 4px;
            padding: 1px 8px; }
QComboBox:hover { border-color: $muted; }
QComboBox:focus { border: 1px solid $accent; }
QComboBox QAbstractItemView { color: $text; background: $band; border: 1px solid $raisedEdge;
                              selection-color: $onAccent; selection-background-color: $accent; outline: 0; }
QLineEdit { color: $text; background: $field; border: 1px solid $raisedEdge; border-radius: 4px; padding: 2px 6px;
            selection-color: $onAccent; selection-background-color: $accent; }
QLineEdit:focus { border-color: $accent; }
QHeaderView { background: $band; }
QHeaderView::section { color: $muted; background: $band; border: none; border-bottom: 1px solid $bandEdge;
                       padding: 2px 6px; font-weight: 600; }
QScrollBar:vertical { background: $field; width: 10px; margin: 0; }
QScrollBar:horizontal { background: $field; height: 10px; margin: 0; }
QScrollBar::handle { background: $raisedEdge; border-radius: 3px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background: $muted; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QScrollBar:disabled { background: $field; }
QScrollBar::handle:disabled { background: $panel; }
)");
  // The array order is the replacement order. A new name that begins with an existing one goes
  // before it: a "$panelEdge" would have to stand ahead of "$panel", as "$accentDark" stands ahead
  // of "$accent".
  const std::pair<const char*, theme::Rgb> colours[] = {
      {"$raisedEdge", kRaisedEdge}, {"$accentDark", kAccentDark}, {"$onAccent", kOnAccent},
      {"$bandEdge", kBandEdge},     {"$accent", kAccent},         {"$raised", kRaised},
      {"$field", kField},           {"$panel", kPanel},           {"$muted", kMuted},
      {"$text", kText},             {"$band", kBand},
  };
  // Longer names first, so "$raisedEdge" is not taken for "$raised" followed by "Edge".
  for (const auto& [name, rgb] : colours) sheet.replace(QString::fromLatin1(name), Css(rgb));
  // The brace after the dollar sign keeps this placeholder apart from the colour names, so the
  // loop above leaves it alone. With the radius at 6 the sheet reads "border-radius: 6px".
  sheet.replace(QStringLiteral("${r}"), QString::number(r));
  return sheet;
}

void ApplySkinStyle() {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  // The cast gives null both without an application object and with one that is not a
  // QApplication. The mark is a dynamic property of the object rather than a static flag, so a new
  // application object would be styled afresh; while unset it reads as false.
  if (application == nullptr || application->property("vidorraSkinStyle").toBool()) return;
  application->setProperty("vidorraSkinStyle", true);
  // The factory returns null for a style it does not know, and then the current style stays while
  // the palette, font and sheet are still applied. QApplication takes ownership of the style.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setPalette(SkinPalette());
  QApplication::setFont(ThemeFont(theme::kBodySize));
  application->setStyleSheet(SkinStyleSheet());
}

void DrawFocusRing(QPainter& painter, const QRectF& rect) {
  // Saved and restored so that the caller's pen, brush and render hints survive the call.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so 2 px drawn on a path 1 px inside rect cover the band from 0
  // to 2 px and nothing spills over the edge. The light line below, 1 px wide on a path 2.5 px
  // inside, covers 2 to 3 px and meets the accent line without overlapping it.
  painter.setPen(QPen(ThemeColour(theme::kAccent), 2));
  painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 4, 4);
  // A light line inside it, so the ring shows on the accent colour too (a chosen item, a
  // pressed button).
  painter.setPen(QPen(ThemeColour(theme::kOnAccent, 210), 1));
  painter.drawRoundedRect(rect.adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
  painter.restore();
}

}  // namespace vidorra
