// What the main window shows beyond its commands: one name and version, the gallery of the
// output folder from the start, the folder in the open button's tooltip, the paint tool with
// its size and colour, the colour chooser opening on the current colour, and a window that a
// quick tap on the effect grid does not glue to the pointer.

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>

#include "app/AboutDlg.h"
#include "app/PaintController.h"
#include "app/PaintIndicator.h"
#include "app/RecordController.h"
#include "app/WindowLook.h"
#include "filelist/RecordListCtrl.h"
#include "skin/HoverButton.h"
#include "skin/SkinLayout.h"
#include "skin/SkinWindow.h"
#include "tests/app/MainWindowFixture.h"

namespace vidorra::test {
namespace {

// Starts the main window and checks what its parts show: the titles, the gallery, the paint
// indicator with its buttons, and the window's position after a tap. Settings and files that must
// be there from the start are written to temporary folders before Start runs. Two callbacks
// replace what a test cannot drive: one answers for the colour chooser, the other counts requests
// for a system move. Mouse events are built by hand and sent to the widget under the chosen point.
TEST_F(MainWindowTest, TitleAndAboutBoxSayVidorraWithTheVersion) {
  CVidorraDlg& dialog = Start();
  const QString name = QString("Vidorra ") + VIDORRA_VERSION;
  EXPECT_EQ(dialog.windowTitle(), name);
  CAboutDlg about(dialog.windowIcon(), &dialog);
  EXPECT_EQ(about.windowTitle(), "About Vidorra");
  QStringList texts;
  for (const QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
  // QStringList::contains compares whole strings, so one label must read exactly as the name and
  // version, with nothing around it.
  EXPECT_TRUE(texts.contains(name)) << texts.join(" | ").toStdString();
  EXPECT_FALSE(texts.join(" ").contains("Orbelle"));
  EXPECT_FALSE(QString::fromLatin1(kAboutMenuText).contains("Orbelle"));
}

TEST_F(MainWindowTest, TheGalleryShowsTheOutputFolderFromTheStartAndFollowsItsChange) {
  CTempFolder exeDir;
  CTempFolder earlier;
  CTempFolder other;
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // The picture exists before the window starts, so its row can come only from reading the folder
  // at start-up.
  ASSERT_TRUE(picture.save(QString::fromStdString(earlier.File("2026-01-01 10-00-00.jpg")), "JPG"));
  // The temporary stream closes at the end of this statement, so the setting is on disk before
  // Start reads it.
  std::ofstream(exeDir.File("Vidorra.ini")) << "[General]\nFilePath=" << earlier.Path() << "\n";
  CVidorraDlg& dialog = Start("", QString::fromStdString(exeDir.Path()));
  CRecordListCtrl* list = dialog.GetRecordController()->GetList();
  ASSERT_EQ(list->rowCount(), 1) << "what an earlier run saved is listed at once";
  EXPECT_EQ(list->GetRows()[0].strFileName, "2026-01-01 10-00-00.jpg");
  auto* open = static_cast<CHoverButton*>(dialog.GetControl(kIdOpenFolder));
  EXPECT_TRUE(open->toolTip().contains(QString::fromStdString(earlier.Path())));

  static_cast<QLineEdit*>(dialog.GetControl(kIdOutputFolder))->setText(QString::fromStdString(other.Path()));
  // The new folder is empty, so the earlier row has to go. List and tooltip are checked without
  // running the event loop in between, which means both follow while the text is being set.
  EXPECT_EQ(list->GetFolder().toStdString(), other.Path());
  EXPECT_EQ(list->rowCount(), 0);
  EXPECT_TRUE(open->toolTip().contains(QString::fromStdString(other.Path())));
}

TEST_F(MainWindowTest, ThePaintToolItsSizeAndColourAreShownAndTheChooserOpensOnTheColour) {
  CVidorraDlg& dialog = Start();
  CPaintController& paint = *dialog.GetPaintController();
  CPaintIndicator* indicator = dialog.GetLook()->GetPaintIndicator();
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(indicator->isVisible());
  EXPECT_EQ(indicator->GetSummary(), "Brush, 2 px") << "the paint layer's start";
  auto button = [&dialog](int id) { return static_cast<CHoverButton*>(dialog.GetControl(id)); };
  // Tool and size are each shown twice, in the summary and by a latched button: 2 px goes with
  // kIdBrush3, and 10 px below with kIdBrush5.
  EXPECT_TRUE(button(kIdBrush3)->IsLatched());
  EXPECT_TRUE(button(kIdBrush)->IsLatched());

  button(kIdPaint)->click();
  button(kIdBrush5)->click();
  button(kIdErase)->click();
  // Tool and size are independent: choosing the eraser after the size keeps the 10 px. Within each
  // group the newly latched button releases the earlier one.
  EXPECT_EQ(indicator->GetSummary(), "Eraser, 10 px");
  EXPECT_TRUE(button(kIdBrush5)->IsLatched());
  EXPECT_FALSE(button(kIdBrush3)->IsLatched());
  EXPECT_TRUE(button(kIdErase)->IsLatched());
  EXPECT_FALSE(button(kIdBrush)->IsLatched());
  EXPECT_TRUE(indicator->accessibleDescription().contains("paint mode"));

  QList<QColor> offered;
  // Answers at once with a fixed colour, so no dialog opens, and keeps what it was offered for the
  // checks below.
  paint.SetColorChooser([&offered](const QColor& current) {
    offered << current;
    return std::optional<QColor>(QColor(200, 0, 40));
  });
  // Two clicks are needed: the first is offered the starting white and sets (200, 0, 40), the
  // second must then be offered that result.
  button(kIdColor)->click();
  button(kIdColor)->click();
  ASSERT_EQ(offered.size(), 2);
  EXPECT_EQ(offered[0], QColor(Qt::white)) << "the colour strokes have now, not black";
  EXPECT_EQ(offered[1], QColor(200, 0, 40));
  EXPECT_EQ(paint.GetBrushColor(), QColor(200, 0, 40));
  // In hexadecimal 200 is c8, 0 is 00 and 40 is 28, which gives #c80028.
  EXPECT_TRUE(indicator->accessibleDescription().contains("#c80028"));
}

TEST_F(MainWindowTest, AQuickTapOnTheEffectGridDoesNotGlueTheWindowToThePointer) {
  CVidorraDlg& dialog = Start();
  CWindowMover* mover = dialog.findChild<CWindowMover*>();
  ASSERT_NE(mover, nullptr);
  int systemMoves = 0;
  // Counts in place of a real system move, so a move started by mistake shows up as a number.
  mover->SetSystemMove([&systemMoves](QWidget&) {
    ++systemMoves;
    return true;
  });
  const QPoint origin = dialog.pos();
  // The empty part of the effect grid, and the title band: press and release in place.
  for (const QPoint at : {QPoint(800, 380), QPoint(700, 50)}) {
    // childAt returns null where no child lies under the point, and then the dialog itself is the
    // target. The point is in dialog coordinates, so mapFrom has to turn it into the target's own.
    QWidget* target = dialog.childAt(at) != nullptr ? dialog.childAt(at) : &dialog;
    const QPoint local = target->mapFrom(&dialog, at);
    QMouseEvent press(QEvent::MouseButtonPress, local, dialog.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // In Qt the second button argument is the state after the event, so a release names the left
    // button as its cause but lists none as held.
    QMouseEvent release(QEvent::MouseButtonRelease, local, dialog.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    // Then the pointer travels with no button down.
    QMouseEvent move(QEvent::MouseMove, local + QPoint(60, 40), dialog.mapToGlobal(at + QPoint(60, 40)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The pointer is now 60 pixels right and 40 down of the press, far enough for a drag. With no
    // button held, it must neither start a move nor find the mover still armed.
    QApplication::sendEvent(target, &move);
    EXPECT_FALSE(mover->IsArmed());
  }
  EXPECT_EQ(systemMoves, 0);
  EXPECT_EQ(dialog.pos(), origin);
}

}  // namespace
}  // namespace vidorra::test
