// The browser's looks and keyboard: thumbnails carry their effect's name, table entries are
// named without the extension, the categories show the skin's icons, a category switch starts
// at the top, and the keyboard walks and presses the cells.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "browser/CategoryListBox.h"
#include "browser/CustomButton.h"
#include "browser/CustomTableControl.h"
#include "browser/EffectBrowser.h"
#include "browser/ThumbNailControl.h"
#include "browser/ThumbnailButton.h"
#include "effects/EffectClock.h"
#include "effects/manager/EffectManager.h"
#include "skin/MessageBox.h"
#include "skin/SkinStyle.h"
#include "tests/browser/BrowserControls.h"
#include "tests/support/EffectsFolder.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {
namespace {

// Puts an effect browser over its three controls and checks pixels, scroll positions, keyboard
// steps and accessible actions. A test first fills the effects folder, then calls Start, which
// builds the browser over that folder and runs the pending events; Choose changes the category in
// the same way. The order of the members matters: the application comes before any widget, the
// controls before the pointers taken from them, and the browser last, so that it is destroyed
// before the manager and the controls it works on.
class BrowserLookTest : public ::testing::Test {
 protected:
  // Message texts are dropped here; TearDown takes the hook off again, so it does not reach into
  // the next test.
  void SetUp() override { SetMessageHook([](const QString&) {}); }
  void TearDown() override { SetMessageHook({}); }

  void Start() {
    browser = std::make_unique<CEffectBrowser>(CEffectBrowser::Controls{categories, strip, table}, manager,
                                               QString::fromStdString(folder.Path()), &window);
    browser->Start();
    QCoreApplication::processEvents();
  }
  void Choose(int category) {
    categories->SelectCategory(category);
    QCoreApplication::processEvents();
  }
  // Light pixels (text) in an area of a picture.
  static int LightPixels(const QImage& image, const QRect& area) {
    int count = 0;
    // QRect's right() and bottom() are the last pixels inside, so <= is right here: QRect(4, 44,
    // 72, 12) covers x 4 to 75 and y 44 to 55, 864 pixels.
    for (int y = area.top(); y <= area.bottom(); ++y) {
      // lightness() is the mean of the largest and smallest channel, from 0 to 255. The dark
      // picture below, with channels 30, 20 and 10, gives 20 and stays far under 170, while white
      // gives 255.
      for (int x = area.left(); x <= area.right(); ++x) count += image.pixelColor(x, y).lightness() > 170 ? 1 : 0;
    }
    return count;
  }

  QApplication& application = TestApplication();  // before any widget
  CEffectsFolder folder;
  CManualClock clock{5000};
  CEffectManager manager{480, 360, "", EffectContext{&clock, nullptr}};
  CBrowserControls controls;
  QWidget& window = controls.window;
  CCategoryListBox* categories = controls.categories;
  CThumbNailControl* strip = controls.strip;
  CCustomTableControl* table = controls.table;
  std::unique_ptr<CEffectBrowser> browser;
};

TEST_F(BrowserLookTest, ThumbnailsShowTheirEffectsNameOverThePictureAndEntriesHaveNoExtension) {
  // A dark picture, so the light letters of the name are the only light pixels.
  ASSERT_TRUE(folder.AddThumbnail("Distortions", "Bubbles", cv::Scalar(30, 20, 10)));
  ASSERT_TRUE(folder.AddPackage("Distortions", "Bubbles", Overlay(1)));
  Start();
  CThumbnailButton* button = strip->GetButton(0);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetDisplayName(), "Bubbles");
  const QImage face = button->grab().toImage();
  // A low bound, because the exact number of light pixels depends on the font; it just has to show
  // that letters are there.
  EXPECT_GT(LightPixels(face, QRect(4, 44, 72, 12)), 8) << "the name over the foot of the picture";
  EXPECT_EQ(LightPixels(face, QRect(10, 8, 60, 20)), 0) << "the rest of the picture is left alone";
  // The picture of 71 × 53 is centred in a button of 80 × 60, which leaves about 4 pixels at the
  // side and 3 at the top, so (1, 1) lies on the face.
  EXPECT_EQ(face.pixelColor(1, 1), ThemeColour(theme::kPanel)) << "a dark face around the picture";

  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(table->GetCellCount(), 1);
  EXPECT_EQ(table->GetEntry(0)->GetDisplayName(), "Bubbles");
  EXPECT_GT(LightPixels(table->GetEntry(0)->grab().toImage(), QRect(42, 4, 200, 24)), 8);
}

TEST_F(BrowserLookTest, CategoriesShowTheSkinsIconsAndTheChosenOneInTheAccentColour) {
  Start();
  const QImage skinIcon(QString::fromStdString(folder.Path()) + "/skin/category_faces.png");
  ASSERT_FALSE(skinIcon.isNull()) << "the run folder's skin is linked into the test folder";
  // Asked for at 36 × 36 with a pixel ratio of 1.0, so its pixels can be compared one to one with
  // the top left part of the skin's picture.
  const QImage shown = categories->item(4)->icon().pixmap(QSize(36, 36), 1.0).toImage();
  // Alike up to the rounding of premultiplied alpha.
  auto alike = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3 && std::abs(a.alpha() - b.alpha()) <= 3;
  };
  int same = 0;
  // Steps of 3 over 36 pixels give 12 samples each way, 144 together, so the count expected below
  // means that each sample matched.
  for (int y = 0; y < 36; y += 3) {
    for (int x = 0; x < 36; x += 3) same += alike(shown.pixelColor(x, y), skinIcon.pixelColor(x, y)) ? 1 : 0;
  }
  EXPECT_EQ(same, 144) << "the shipped picture, not a letter disc";
  Choose(4);
  const QImage list = categories->viewport()->grab().toImage();
  const QRect chosen = categories->visualItemRect(categories->item(4));
  // Sampled 8 pixels in from the right edge at half height, to meet the row's background and not
  // its icon or text.
  EXPECT_EQ(list.pixelColor(chosen.right() - 8, chosen.center().y()), ThemeColour(theme::kAccent));
  const QRect other = categories->visualItemRect(categories->item(2));
  EXPECT_EQ(list.pixelColor(other.right() - 8, other.center().y()), ThemeColour(theme::kField));
}

TEST_F(BrowserLookTest, AnotherCategoryStartsAtTheTopWhereverTheLastOneWasScrolled) {
  // Thirty cells in three columns make ten rows, enough to scroll; the four of the other category
  // make two, which fit without scrolling.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(folder.AddEffect("Filters", "f" + std::to_string(100 + i), Overlay(1)));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(folder.AddEffect("Scenes", "s" + std::to_string(i), Overlay(1)));
  Start();
  Choose(2);
  QScrollBar* bar = strip->GetVerticalBar();
  bar->setValue(bar->maximum());
  // A precondition: if the long category were not scrolled well down, finding the bar at 0 after
  // the switch would prove nothing.
  ASSERT_GT(bar->value(), 100);
  Choose(3);
  ASSERT_EQ(strip->GetCellCount(), 4);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(strip->GetButton(0)->pos(), QPoint(4, 4)) << "the new buttons are in view, not above it";
  EXPECT_TRUE(strip->GetButton(3)->geometry().intersects(strip->GetViewport()->rect()));
  // The wheel cannot scroll the short category into emptiness.
  QWheelEvent wheel(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -1200), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(strip, &wheel);
  // A delta of -1200 is ten notches. At five pixels a notch, an unlimited scroll would have moved
  // this button from y = 4 to -46.
  EXPECT_EQ(strip->GetButton(0)->pos(), QPoint(4, 4));
  // Back to the long one: it starts at the top too, and scrolls again.
  Choose(2);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_GT(bar->maximum(), 0);
}

TEST_F(BrowserLookTest, TheKeyboardWalksTheGridAndPressesACell) {
  for (const char* name : {"a", "b", "c", "d"}) ASSERT_TRUE(folder.AddEffect("Distortions", name, Overlay(1)));
  Start();
  window.activateWindow();
  // Qt delivers focus to widgets of the active window, so the focus marks checked below need this
  // wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  strip->setFocus(Qt::TabFocusReason);
  // Arriving by Tab already puts the keyboard on the first cell, before any arrow key.
  EXPECT_EQ(strip->GetKeyboardCell(), 0);
  EXPECT_TRUE(strip->GetButton(0)->IsFocusMarked());
  QTest::keyClick(strip, Qt::Key_Right);
  QTest::keyClick(strip, Qt::Key_Down);  // three columns: from b down is the fifth cell, clamped to d
  EXPECT_EQ(strip->GetKeyboardCell(), 3);
  QTest::keyClick(strip, Qt::Key_Up);
  // Up goes one row back from the clamped cell, 3 - 3 = 0, and not to b where the Down began: the
  // column is not remembered.
  EXPECT_EQ(strip->GetKeyboardCell(), 0);
  QTest::keyClick(strip, Qt::Key_End);
  EXPECT_TRUE(strip->GetButton(3)->IsFocusMarked());
  EXPECT_FALSE(strip->GetButton(0)->IsFocusMarked());
  QTest::keyClick(strip, Qt::Key_Return);
  ASSERT_EQ(table->GetCellCount(), 1);
  EXPECT_EQ(table->GetEntry(0)->GetDisplayName(), "d");
  QTest::keyClick(strip, Qt::Key_Home);
  // Space presses a cell as Return does. Home went to a first, since pressing d again would add no
  // second entry.
  QTest::keyClick(strip, Qt::Key_Space);
  EXPECT_EQ(table->GetCellCount(), 2);
  // The table: Return selects the keyboard's entry.
  table->setFocus(Qt::TabFocusReason);
  QTest::keyClick(table, Qt::Key_Down);
  QTest::keyClick(table, Qt::Key_Return);
  // Focus starts the table at entry 0 and Down moves to entry 1, so this shows Return choosing the
  // keyboard's entry and not simply the first.
  EXPECT_EQ(table->GetCurrentEntry(), table->GetEntry(1));
  strip->setFocus(Qt::TabFocusReason);
  table->clearFocus();
  EXPECT_FALSE(table->GetEntry(1)->IsFocusMarked()) << "the ring goes with the focus";
}

TEST_F(BrowserLookTest, AssistiveTechnologyPressesAThumbnail) {
  ASSERT_TRUE(folder.AddEffect("Distortions", "Twirl", Overlay(1)));
  Start();
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(strip->GetButton(0));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), "Twirl");
  EXPECT_FALSE(node->text(QAccessible::Description).isEmpty());
  ASSERT_NE(node->actionInterface(), nullptr);
  // Goes through the accessible action alone, with no mouse or key event, and must have the same
  // effect as a click.
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(table->GetCellCount(), 1);
}

}  // namespace
}  // namespace vidorra::test
