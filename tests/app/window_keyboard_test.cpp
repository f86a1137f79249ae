// The main window's keyboard and its assistive technology: each shortcut, the Tab order over
// the controls (the clock is no stop), the accessible names and descriptions as Qt's
// accessibility tree hands them to a screen reader.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>

#include "app/AccessibleNames.h"
#include "app/CaptureFeedback.h"
#include "app/KeyboardControl.h"
#include "app/RecordController.h"
#include "app/WindowLook.h"
#include "filelist/RecordListCtrl.h"
#include "pipeline/ui/PreviewWidget.h"
#include "settings/Settings.h"
#include "skin/HoverButton.h"
#include "skin/SkinLayout.h"
#include "tests/app/MainWindowFixture.h"

namespace vidorra::test {
namespace {

// Drives a running main window with synthesised key presses and checks what follows in its state,
// its output folder and Qt's accessibility tree. StartActive starts the window, points its output
// folder at the fixture's temporary folder and waits until the window is active. Press then sends
// a key to whichever widget has the focus at that moment, so a test that changes windows must
// activate the new one first. Files counts what the keys left on disk, by extension, in a folder
// that belongs to the running test.
class WindowKeyboardTest : public MainWindowTest {
 protected:
  // The window, active, saving into a folder of its own.
  CVidorraDlg& StartActive(const QString& exeDir = VIDORRA_RUN_DIR) {
    CVidorraDlg& dialog = Start("", exeDir);
    // Without this the window would save somewhere else, and Files would count in a folder that
    // receives nothing.
    static_cast<QLineEdit*>(dialog.GetControl(kIdOutputFolder))->setText(QString::fromStdString(m_out.Path()));
    dialog.activateWindow();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a reference.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    return dialog;
  }
  // A key as the user presses it: to the widget with the focus.
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The focus is looked up at each press, so it follows Tab steps and a change to the
    // full-screen window. When no widget has the focus, focusWidget() is null and the dialog
    // itself takes the key.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &Dialog();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
  int Files(const std::string& extension) const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_out.Path())) {
      // extension() includes the dot and the comparison is exact, so callers pass ".jpg", and a
      // file ending in ".JPG" would not count.
      count += entry.path().extension() == extension ? 1 : 0;
    }
    return count;
  }
  CRecordController& Record() { return *Dialog().GetRecordController(); }

  CTempFolder m_out;
};

TEST_F(WindowKeyboardTest, SpaceTakesASnapshotWithAFlashAndTheStatusNamesIt) {
  CVidorraDlg& dialog = StartActive();
  ASSERT_TRUE(WaitForPasses(1));
  EXPECT_EQ(QApplication::focusWidget(), dialog.GetPreview()) << "the preview has the focus at start";
  Press(Qt::Key_Space);
  // Counted straight after the key press with no wait, so the file must exist by the time the key
  // has been handled.
  EXPECT_EQ(Files(".jpg"), 1);
  EXPECT_TRUE(dialog.GetPreview()->IsFlashing());
  EXPECT_TRUE(dialog.GetStatusText().startsWith("Snapshot saved: 20")) << dialog.GetStatusText().toStdString();
  EXPECT_TRUE(dialog.GetStatusText().endsWith(".jpg"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.GetPreview()->IsFlashing(); }, 3000)) << "a short fade";
}

TEST_F(WindowKeyboardTest, RAndCtrlRStartAndStopARecordingWithThePressedButtonAndTheDot) {
  CVidorraDlg& dialog = StartActive();
  ASSERT_TRUE(WaitForPasses(1));
  auto* record = static_cast<CHoverButton*>(dialog.GetControl(kIdRecord));
  QWidget* dot = dialog.GetLook()->GetFeedback().GetRecordingDot();
  // Both rounds run in one window, so the second also shows that a stop leaves it ready to record
  // again.
  for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    Press(Qt::Key_R, modifiers);
    ASSERT_TRUE(Record().IsRecording()) << Messages().join("; ").toStdString();
    EXPECT_TRUE(record->IsLatched()) << "Record keeps its pressed look";
    EXPECT_TRUE(dot->isVisible());
    // QRect::right() is the last column inside, hence the + 1. A dot 10 wide at x = 100 has
    // right() 109 and ends at 110, so the clock has to start at 114.
    EXPECT_EQ(dot->geometry().right() + 1, dialog.GetControl(kIdClock)->x() - 4) << "beside the clock";
    ASSERT_TRUE(WaitForPasses(3));
    Press(Qt::Key_R, modifiers);
    EXPECT_FALSE(Record().IsRecording());
    EXPECT_FALSE(record->IsLatched());
    EXPECT_FALSE(dot->isVisible());
    QTest::qWait(1100);  // recordings are named by the second they start in
  }
  // Two files are left because the rounds start in different seconds; under one shared name there
  // would be a single file.
  EXPECT_EQ(Files(".avi"), 2);
  EXPECT_EQ(Record().GetList()->rowCount(), 2);
}

// Enters the full screen twice because there are two ways out to check: Escape on the first visit,
// F11 on the second.
TEST_F(WindowKeyboardTest, F11ShowsThePreviewFullScreenAndEscapeLeavesIt) {
  CVidorraDlg& dialog = StartActive();
  CPreviewWidget* preview = dialog.GetPreview();
  Press(Qt::Key_F11);
  ASSERT_TRUE(preview->IsFullScreen());
  QWidget* full = preview->GetFullScreenWindow();
  EXPECT_TRUE(full->isFullScreen());
  // Keys go to the focus widget of the active window. Unless the full-screen window is active, the
  // presses below would reach the dialog and prove nothing about this one.
  full->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(full));
  // The window's keys work there too: a snapshot from the full screen.
  Press(Qt::Key_Space);
  EXPECT_EQ(Files(".jpg"), 1);
  Press(Qt::Key_Escape);
  // Leaving is awaited instead of checked at once, so it may complete through the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->IsFullScreen(); }, 3000));
  EXPECT_FALSE(dialog.IsShuttingDown()) << "Escape leaves the full screen, not the program";
  // F11 there toggles back as well.
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  Press(Qt::Key_F11);
  ASSERT_TRUE(preview->IsFullScreen());
  // The window is fetched again because full points to the one from the first visit, which nothing
  // here keeps alive.
  preview->GetFullScreenWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(preview->GetFullScreenWindow()));
  Press(Qt::Key_F11);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->IsFullScreen(); }, 3000));
}

TEST_F(WindowKeyboardTest, CtrlQQuits) {
  CVidorraDlg& dialog = StartActive();
  Press(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(dialog.IsShuttingDown());
  // Quitting has two stages: the flag is set while the key is handled, and the finish follows once
  // the event loop has run.
  EXPECT_TRUE(QTest::qWaitFor([this] { return IsFinished(); }, 10000));
}

TEST_F(WindowKeyboardTest, WithTheCountdownOnASnapshotWaitsThreeTwoOne) {
  CTempFolder exeDir;  // the switch is kept in the settings file beside the "program"
  // StartActive would otherwise use the shared run folder, and a countdown switched on there could
  // carry over into tests that expect it off.
  CVidorraDlg& dialog = StartActive(QString::fromStdString(exeDir.Path()));
  CCaptureFeedback& feedback = dialog.GetLook()->GetFeedback();
  EXPECT_FALSE(feedback.IsCountdownOn()) << "off by default";
  feedback.SetCountdownOn(true);
  // Read from the folder and not from feedback, so the setting must already be written when
  // SetCountdownOn returns.
  EXPECT_TRUE(ReadSnapshotCountdown(exeDir.Path()));
  // Short steps keep the test quick: three counts of 60 ms take about 180 ms.
  feedback.SetCountdownStepMs(60);
  std::vector<int> shown;
  Press(Qt::Key_Space);
  EXPECT_EQ(dialog.GetPreview()->GetCountdown(), 3);
  EXPECT_EQ(Files(".jpg"), 0) << "not yet";
  Press(Qt::Key_Space);  // a second press while counting is ignored
  ASSERT_TRUE(QTest::qWaitFor([&] { return Files(".jpg") == 1; }, 5000));
  EXPECT_EQ(dialog.GetPreview()->GetCountdown(), 0);
  EXPECT_TRUE(dialog.GetPreview()->IsFlashing());
  // Longer than one more full count of 3 × 60 = 180 ms, so a second press that had been queued
  // instead of ignored would show up as a second file.
  QTest::qWait(300);
  EXPECT_EQ(Files(".jpg"), 1);
}

TEST_F(WindowKeyboardTest, TabWalksTheControlsInOrderAndSkipsTheClock) {
  CVidorraDlg& dialog = StartActive();
  const std::vector<QWidget*>& chain = dialog.GetLook()->GetTabChain();
  const int expected[] = {kIdWebcamSource, kIdRecord, kIdStop, kIdSnap, kIdEffect, kIdPaint, kIdHome, kIdPreview,
                          kIdCategoryList, kIdThumbnailStrip, kIdEffectTable, kIdDelete, kIdRemoveAll, kIdBrush,
                          kIdErase, kIdClearPaint, kIdColor, kIdBrush1, kIdBrush2, kIdBrush3, kIdBrush4, kIdBrush5,
                          kIdBrush6, kIdFileList, kIdOpenFolder, kIdBrowse, kIdTray, kIdMinimize, kIdClose};
  // A different length has to stop the test here, since the loop below indexes expected by the
  // chain's size.
  ASSERT_EQ(chain.size(), std::size(expected));
  for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(chain[i], dialog.GetLook()->Control(expected[i])) << i;
  EXPECT_EQ(dialog.GetControl(kIdClock)->focusPolicy(), Qt::NoFocus) << "the read-only clock is no Tab stop";

  // Real Tab presses from the first control visit exactly the chain, then wrap around.
  chain.front()->setFocus(Qt::TabFocusReason);
  // The starting stop goes in first, so visited[i] lines up with chain[i].
  std::vector<QWidget*> visited{QApplication::focusWidget()};
  // The <= gives one press per control, one more than it takes to reach the last. With 29
  // controls, 29 presses make 30 entries, and visited[29] is the wrap back to the first.
  for (size_t i = 1; i <= chain.size(); ++i) {
    Press(Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget());
  }
  for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(visited[i], chain[i]) << "stop " << i;
  EXPECT_EQ(visited.back(), chain.front()) << "Tab wraps around";
  // Shift+Tab goes back.
  Press(Qt::Key_Backtab);
  // The wrap left the focus on the first stop, so one step back must land on the last: the chain
  // is closed in both directions.
  EXPECT_EQ(QApplication::focusWidget(), chain.back());
}

TEST_F(WindowKeyboardTest, EveryControlHasItsAccessibleNameAndDescription) {
  CVidorraDlg& dialog = StartActive();
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&dialog);
  ASSERT_NE(window, nullptr);
  // Driven by the table of texts, so an entry added there is checked without a change here.
  for (int i = 0; i < kAccessibleTextCount; ++i) {
    const AccessibleText& expected = kAccessibleTexts[i];
    SCOPED_TRACE(expected.id);
    QWidget* control = dialog.GetLook()->Control(expected.id);
    ASSERT_NE(control, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(node, nullptr);
    // An entry without a fixed name is expected to read as the time at rest. That holds because
    // this test starts no recording.
    const QString name = expected.name != nullptr ? QString::fromUtf8(expected.name) : QStringLiteral("00:00:00");
    EXPECT_EQ(node->text(QAccessible::Name), name);
    EXPECT_EQ(node->text(QAccessible::Description), QString::fromUtf8(expected.description));
    // It hangs in the window's tree, so a screen reader walking the tree finds it.
    QAccessibleInterface* up = node;
    while (up != nullptr && up->object() != &dialog) up = up->parent();
    // The climb ends at the dialog's node or at null, so a control outside the tree fails here.
    EXPECT_EQ(up, window);
  }
  // Skinned buttons are buttons that can be pressed; the lists are what they are.
  QAccessibleInterface* record = QAccessible::queryAccessibleInterface(dialog.GetControl(kIdRecord));
  EXPECT_EQ(record->role(), QAccessible::Button);
  ASSERT_NE(record->actionInterface(), nullptr);
  EXPECT_TRUE(record->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog.GetControl(kIdCategoryList))->role(), QAccessible::List);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog.GetLook()->Control(kIdFileList))->role(), QAccessible::Table);
  // The thumbnails are buttons named after their effects.
  QWidget* strip = dialog.GetControl(kIdThumbnailStrip);
  const QList<QWidget*> cells = strip->findChildren<QWidget*>("", Qt::FindChildrenRecursively);
  int buttons = 0;
  for (QWidget* cell : cells) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(cell);
    // The strip has descendants that are not thumbnails, such as its scroll bars. They are passed
    // over by role, and a widget without an accessible node is skipped.
    if (node == nullptr || node->role() != QAccessible::Button) continue;
    ++buttons;
    EXPECT_FALSE(node->text(QAccessible::Name).isEmpty());
    EXPECT_FALSE(node->text(QAccessible::Name).endsWith(".bmp"));
  }
  // Without this count the loop would pass on an empty strip.
  EXPECT_GT(buttons, 0) << "the shipped effects' thumbnails";
}

}  // namespace
}  // namespace vidorra::test
