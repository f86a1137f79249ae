// The effect browser over its three controls and a real effect manager: categories, the
// thumbnail strip, the "Current" table kept in step with the manager's list, drops.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <filesystem>

#include "browser/CategoryListBox.h"
#include "browser/CustomButton.h"
#include "browser/CustomTableControl.h"
#include "browser/EffectBrowser.h"
#include "browser/ThumbNailControl.h"
#include "browser/ThumbnailButton.h"
#include "effects/EffectClock.h"
#include "effects/manager/EffectManager.h"
#include "skin/MessageBox.h"
#include "tests/browser/BrowserControls.h"
#include "tests/support/EffectsFolder.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {
namespace {

using Names = std::vector<std::string>;

// Hands the manager's news straight to the browser (everything runs on this thread).
class NewsToBrowser : public IEffectEvents {
 public:
  // Lets the browser remove the entry of an effect that ended by itself. News is dropped while
  // browser is null, which is the case before Start and again from TearDown on.
  void OnEffectFinished(std::string name) override {
    if (browser != nullptr) browser->OnEffectFinished(QString::fromStdString(name));
  }
  // The event carries no index, so the browser has to ask the manager for the selection itself.
  void OnEffectSelectionChanged() override {
    if (browser != nullptr) browser->OnSelectionChanged();
  }
  // Not owned: Start sets it, and TearDown clears it while the browser still exists.
  CEffectBrowser* browser = nullptr;
};

// Closes the ring between browser and manager: a click goes from a control through the browser to
// the manager, and the manager's events come back through news. The order of the members matters.
// news comes before the manager that takes its address, the controls before the pointers copied
// from them, and the browser last, so that it is destroyed first.
class EffectBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Messages are collected instead of shown, so a test can count them and look for a name in the
    // text.
    SetMessageHook([this](const QString& text) { m_messages << text; });
  }
  void TearDown() override {
    // The browser is destroyed before the manager, so the link is cut first and late news cannot
    // reach a browser that is gone. The hook captures this and therefore has to be taken off
    // before the fixture ends.
    news.browser = nullptr;
    SetMessageHook({});
  }

  // Starts the browser over the folder and waits until the strip shows "Distortions".
  void Start(CEffectBrowser::PictureSource picture = {}) {
    browser = std::make_unique<CEffectBrowser>(CEffectBrowser::Controls{categories, strip, table}, manager,
                                               QString::fromStdString(folder.Path()), &window, picture);
    // Connected before the browser starts, so news sent during its start already gets through.
    news.browser = browser.get();
    browser->Start();
    QCoreApplication::processEvents();
  }
  void Choose(int category) {
    categories->SelectCategory(category);
    QCoreApplication::processEvents();
  }
  void ClickThumbnail(int index) {
    // A failed ASSERT leaves just this helper: the click is skipped, but the calling test runs on.
    ASSERT_NE(strip->GetButton(index), nullptr) << index;
    QTest::mouseClick(strip->GetButton(index), Qt::LeftButton);
  }
  void Frame() {
    // cv::Mat takes rows first, so this is 480 wide and 360 high, the manager's own size. The
    // picture may be black because tests call Frame for its effect on the list: effects taken out
    // leave it when a frame is applied.
    cv::Mat frame = cv::Mat::zeros(360, 480, CV_8UC3);
    manager.ApplyFrame(frame);
  }
  std::string Package(const std::string& name, const std::string& category = "Distortions") {
    // The manager names effects by their package path while buttons and entries carry the
    // thumbnail's path, so tests need both forms.
    return folder.PackagePath(category, name);
  }
  // std::exchange empties the store while returning it, so each call gives only the messages since
  // the one before.
  QStringList TakeMessages() { return std::exchange(m_messages, {}); }

  QApplication& application = TestApplication();  // before any widget
  CEffectsFolder folder;
  CManualClock clock{5000};
  NewsToBrowser news;
  CEffectManager manager{480, 360, "", EffectContext{&clock, &news}};
  CBrowserControls controls;
  QWidget& window = controls.window;
  CCategoryListBox* categories = controls.categories;
  CThumbNailControl* strip = controls.strip;
  CCustomTableControl* table = controls.table;
  std::unique_ptr<CEffectBrowser> browser;

 private:
  QStringList m_messages;
};

TEST_F(EffectBrowserTest, StartUpShowsDistortionsWithItsThumbnailsInFileNameOrder) {
  // b is created before a, so finding a first below shows sorting by file name and not the order
  // of creation.
  ASSERT_TRUE(folder.AddEffect("Distortions", "b", Overlay(1)));
  ASSERT_TRUE(folder.AddEffect("Distortions", "a", Overlay(1)));
  ASSERT_TRUE(folder.AddEffect("Animations", "x", Overlay(1)));
  Start();
  EXPECT_EQ(categories->count(), 7);
  EXPECT_EQ(categories->GetChosenCategory(), 1);
  EXPECT_EQ(categories->currentItem()->text(), "Distortions");
  EXPECT_EQ(categories->visualItemRect(categories->item(0)).height(), 40);
  ASSERT_EQ(strip->GetCellCount(), 2);
  EXPECT_EQ(strip->GetColumns(), 3);
  EXPECT_EQ(strip->GetButton(0)->GetPath().toStdString(), folder.ThumbnailPath("Distortions", "a"));
  EXPECT_EQ(strip->GetButton(1)->GetPath().toStdString(), folder.ThumbnailPath("Distortions", "b"));
  // Any picture size is scaled to 71 × 53 and centred in its 80 × 60 button.
  EXPECT_EQ(strip->GetButton(0)->GetBitmap().size(), QSize(71, 53));
  EXPECT_EQ(strip->GetButton(0)->size(), QSize(80, 60));
  EXPECT_EQ(strip->GetButton(0)->pos(), QPoint(4, 4));
  // Buttons are 80 wide with 4 pixels between them: 4 + 80 + 4 = 88.
  EXPECT_EQ(strip->GetButton(1)->pos(), QPoint(88, 4));
  EXPECT_EQ(table->GetCellCount(), 0);
  EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(EffectBrowserTest, AThumbnailClickAddsOneEntryAndOneEffectAndASecondClickNothing) {
  ASSERT_TRUE(folder.AddEffect("Distortions", "a", Overlay(1)));
  Start();
  ClickThumbnail(0);
  ASSERT_EQ(table->GetCellCount(), 1);
  EXPECT_EQ(table->GetEntry(0)->GetPath().toStdString(), folder.ThumbnailPath("Distortions", "a"));
  EXPECT_EQ(table->GetEntry(0)->GetDisplayName(), "a");
  EXPECT_EQ(manager.GetEffectNames(), Names{Package("a")});
  EXPECT_FALSE(strip->GetButton(0)->IsHovered()) << "the click ends the hover look";

  // The thumbnail is already in the table, so this click adds nothing, and it does so without a
  // message.
  ClickThumbnail(0);
  EXPECT_EQ(table->GetCellCount(), 1);
  EXPECT_EQ(manager.GetEffectNames(), Names{Package("a")});
  EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(EffectBrowserTest, SwitchingCategoriesRebuildsOnlyTheStrip) {
  ASSERT_TRUE(folder.AddEffect("Distortions", "a", Overlay(1)));
  ASSERT_TRUE(folder.AddEffect("Distortions", "b", Overlay(1)));
  ASSERT_TRUE(folder.AddEffect("Animations", "x", Overlay(1)));
  Start();
  ClickThumbnail(1);
  // Categories are chosen by their place in the list: 0 is "Animations", 1 "Distortions", 2
  // "Filters", 3 "Scenes" and 6 "Frames".
  Choose(0);
  ASSERT_EQ(strip->GetCellCount(), 1);
  ClickThumbnail(0);
  Choose(6);  // "Frames": no folder, an empty strip
  EXPECT_EQ(strip->GetCellCount(), 0);
  Choose(1);
  EXPECT_EQ(strip->GetCellCount(), 2);
  EXPECT_EQ(table->GetCellCount(), 2);
  // The order is that of the clicks, b and then x. Three rebuilds of the strip have touched
  // neither the table nor the manager's list.
  EXPECT_EQ(manager.GetEffectNames(), (Names{Package("b"), Package("x", "Animations")}));
}

TEST_F(EffectBrowserTest, ThirteenThumbnailsBringTheVerticalScrollBarAndTwelveDoNot) {
  for (int i = 0; i < 13; ++i) {
    ASSERT_TRUE(folder.AddEffect("Filters", "f" + std::to_string(100 + i), Overlay(1)));
    // The same loop fills both categories: thirteen effects go to "Filters" and the first twelve
    // rounds also add one to "Scenes".
    if (i < 12) {
      ASSERT_TRUE(folder.AddEffect("Scenes", "s" + std::to_string(100 + i), Overlay(1)));
    }
  }
  Start();
  Choose(3);
  ASSERT_EQ(strip->GetCellCount(), 12);
  EXPECT_EQ(strip->GetRows(), 4);
  EXPECT_FALSE(strip->GetVerticalBar()->isVisible());
  Choose(2);
  ASSERT_EQ(strip->GetCellCount(), 13);
  // Thirteen cells in three columns need a fifth row. Five rows of 60 already take 300 of the
  // strip's 318 pixels before gaps and margins, hence the bar.
  EXPECT_EQ(strip->GetRows(), 5);
  EXPECT_TRUE(strip->GetVerticalBar()->isVisible());
  EXPECT_FALSE(strip->GetHorizontalBar()->isVisible());
  // Three columns take 4 + 3 × 84 = 256 of the strip's 287 pixels. The 31 left over hold the
  // vertical bar, so it costs no column and calls for no horizontal one.
  EXPECT_EQ(strip->GetColumns(), 3);

  // A wheel notch towards the user scrolls 5 pixels down; the buttons follow.
  QWheelEvent wheel(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(strip, &wheel);
  EXPECT_EQ(strip->GetVerticalBar()->value(), 5);
  // The first button moves by the bar's value, 4 - 5 = -1, and is now cut off slightly at the top.
  EXPECT_EQ(strip->GetButton(0)->pos(), QPoint(4, -1));
  // Back to a short category: the bar stays, scrolled back to the top, so the new buttons
  // start in view.
  Choose(3);
  EXPECT_TRUE(strip->GetVerticalBar()->isVisible());
  EXPECT_EQ(strip->GetVerticalBar()->value(), 0);
  EXPECT_EQ(strip->GetButton(0)->pos(), QPoint(4, 4));
}

TEST_F(EffectBrowserTest, FourEntriesBringTheTableScrollBarAndRemoveAllKeepsIt) {
  for (const char* name : {"a", "b", "c", "d"}) ASSERT_TRUE(folder.AddEffect("Distortions", name, Overlay(1)));
  Start();
  for (int i = 0; i < 3; ++i) ClickThumbnail(i);
  EXPECT_EQ(table->GetColumns(), 1);
  EXPECT_FALSE(table->GetVerticalBar()->isVisible());
  ClickThumbnail(3);
  EXPECT_TRUE(table->GetVerticalBar()->isVisible());
  // Entries are 35 apart, so the fourth starts at 4 + 105 = 109. The table is 125 high, which
  // leaves 16 pixels for it, too few to show it whole.
  EXPECT_EQ(table->GetEntry(3)->pos(), QPoint(4, 4 + 3 * 35));

  browser->RemoveAll();
  EXPECT_EQ(table->GetCellCount(), 0);
  EXPECT_EQ(table->GetCurrentEntry(), nullptr);
  // RemoveAll empties the table at once, but the manager's list is counted after a frame, because
  // removed effects leave it there.
  Frame();
  EXPECT_EQ(manager.GetEffectCount(), 0);
  EXPECT_TRUE(table->GetVerticalBar()->isVisible());
}

TEST_F(EffectBrowserTest, PressingAnEntrySelectsItsEffectAndTheHighlightFollowsTheSelection) {
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(folder.AddEffect("Distortions", name, Overlay(1)));
  Start();
  for (int i = 0; i < 3; ++i) ClickThumbnail(i);

  QTest::mouseClick(table->GetEntry(1), Qt::LeftButton);
  // The click selects the effect in the manager, and the highlight checked below comes back
  // through the manager's selection news.
  EXPECT_EQ(manager.GetSelection(), 1);
  EXPECT_EQ(manager.GetState(), kEditSelected);
  EXPECT_EQ(table->GetCurrentIndex(), 1);
  EXPECT_TRUE(table->GetEntry(1)->IsHighlighted());

  // The manager's selection moves the highlight; no selection clears it.
  ASSERT_TRUE(manager.SelectEffect(2));
  EXPECT_EQ(table->GetCurrentIndex(), 2);
  EXPECT_FALSE(table->GetEntry(1)->IsHighlighted());
  manager.DeselectEffect();
  EXPECT_EQ(table->GetCurrentIndex(), -1);
  EXPECT_FALSE(table->GetEntry(2)->IsHighlighted());

  // "Delete" then removes the highlighted entry and its effect, and nothing without one.
  browser->DeleteCurrent();
  // The selection was cleared just above, so there is no current entry and the call must change
  // nothing.
  EXPECT_EQ(table->GetCellCount(), 3);
  QTest::mouseClick(table->GetEntry(0), Qt::LeftButton);
  browser->DeleteCurrent();
  ASSERT_EQ(table->GetCellCount(), 2);
  // The highlight does not pass to a neighbour, so a second "Delete" would remove nothing more.
  EXPECT_EQ(table->GetCurrentEntry(), nullptr);
  // Before the next frame the removed effect still holds list place 0: the highlight goes by
  // package, so selecting "c" (list place 2) highlights its entry (table place 1).
  ASSERT_TRUE(manager.SelectEffectByName(Package("c")));
  EXPECT_EQ(table->GetCurrentIndex(), 1);
  Frame();
  // The frame has now dropped "a", so the list and the table hold the same two effects again.
  EXPECT_EQ(manager.GetEffectNames(), (Names{Package("b"), Package("c")}));
}

TEST_F(EffectBrowserTest, APlayOnceEffectRemovesItsOwnEntryWhenItEnds) {
  EffectDescriptor once = Overlay(1);
  // This effect ends by itself; "stay" is the same overlay without the flag and shows that the
  // others are left running.
  once.bPlayOnce = 1;
  ASSERT_TRUE(folder.AddEffect("Distortions", "once", once));
  ASSERT_TRUE(folder.AddEffect("Distortions", "stay", Overlay(1)));
  Start();
  ClickThumbnail(0);
  ClickThumbnail(1);
  Frame();
  EXPECT_EQ(table->GetCellCount(), 2);
  // The clock is manual, so the effects see no time pass except here. The 150 ms carry the
  // one-time animation beyond its end.
  clock.AdvanceMs(150);
  Frame();  // the animation ends and says so
  ASSERT_EQ(table->GetCellCount(), 1);
  EXPECT_EQ(table->GetEntry(0)->GetDisplayName(), "stay");
  // The entry goes as soon as the end is announced; the manager's list is read after one more
  // frame.
  Frame();
  EXPECT_EQ(manager.GetEffectNames(), Names{Package("stay")});
}

TEST_F(EffectBrowserTest, APackageThatAddsNothingLeavesNoEntryAndSaysWhichOne) {
  // The strip sorts by file name, so "broken" is button 0, "missing" 1 and "zgood" 2, which the
  // click indices below rely on. "missing" has a thumbnail but no package behind it.
  ASSERT_TRUE(folder.AddBrokenEffect("Distortions", "broken"));
  ASSERT_TRUE(folder.AddThumbnail("Distortions", "missing"));
  ASSERT_TRUE(folder.AddEffect("Distortions", "zgood", Overlay(1)));
  Start();
  for (int i = 0; i < 2; ++i) {
    ClickThumbnail(i);
    EXPECT_EQ(table->GetCellCount(), 0);
    EXPECT_EQ(manager.GetEffectCount(), 0);
    // Taking the messages inside the loop empties the store, so a size of 1 means one message for
    // this click alone.
    const QStringList messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    // The text must name the package that failed, not the thumbnail that was clicked.
    EXPECT_TRUE(messages.front().contains(QString::fromStdString(Package(i == 0 ? "broken" : "missing"))))
        << messages.front().toStdString();
  }
  // The table and the list stay in step: the next effect's entry is the one highlighted.
  ClickThumbnail(2);
  // Place 0 in the list has to match place 0 in the table. Had a failed click left something
  // behind in either one, the two would now be shifted against each other.
  ASSERT_TRUE(manager.SelectEffect(0));
  EXPECT_EQ(table->GetCurrentIndex(), 0);
}

TEST_F(EffectBrowserTest, AnEntryWhosePictureCannotBeReadLoadsNoEffect) {
  ASSERT_TRUE(folder.AddEffect("Distortions", "a", Overlay(1)));
  Start();
  // Removed after Start, so the strip still has its button. The package itself remains, so a count
  // of 0 shows that no effect is kept when its entry cannot be made.
  std::filesystem::remove(folder.ThumbnailPath("Distortions", "a"));
  ClickThumbnail(0);
  EXPECT_EQ(table->GetCellCount(), 0);
  EXPECT_EQ(manager.GetEffectCount(), 0);
  EXPECT_EQ(TakeMessages().size(), 1);
}

TEST_F(EffectBrowserTest, ClicksFromButtonsThatAreNotTheControlsOwnAreIgnored) {
  ASSERT_TRUE(folder.AddEffect("Distortions", "a", Overlay(1)));
  Start();
  // It has the same path as the strip's own button, so nothing but the object itself tells them
  // apart; a check by path would let the click through.
  CThumbnailButton stranger(QString::fromStdString(folder.ThumbnailPath("Distortions", "a")), QSize(71, 53), &window);
  browser->OnThumbnailLeftClicked(&stranger);
  EXPECT_EQ(table->GetCellCount(), 0);
  EXPECT_EQ(manager.GetEffectCount(), 0);
  ClickThumbnail(0);
  // The table now holds an entry with this very path, so a lookup by path would select it, while
  // the pointer is not one of the table's entries.
  CCustomButton strangeEntry(QString::fromStdString(folder.ThumbnailPath("Distortions", "a")), QSize(72, 54), &window);
  browser->OnEntryLeftClicked(&strangeEntry);
  EXPECT_EQ(manager.GetSelection(), kSelectionNone);
  EXPECT_EQ(table->GetCurrentEntry(), nullptr);
}

TEST_F(EffectBrowserTest, ARightClickOnAThumbnailChangesOnlyItsLook) {
  ASSERT_TRUE(folder.AddEffect("Distortions", "a", Overlay(1)));
  Start();
  // The right button must end the hover look as a left click does, but add neither an entry nor an
  // effect.
  QTest::mouseClick(strip->GetButton(0), Qt::RightButton);
  EXPECT_EQ(table->GetCellCount(), 0);
  EXPECT_EQ(manager.GetEffectCount(), 0);
  EXPECT_FALSE(strip->GetButton(0)->IsHovered());
}

TEST_F(EffectBrowserTest, DroppedPackagesAreAddedLikeThumbnailClicks) {
  ASSERT_TRUE(folder.AddEffect("Distortions", "a", Overlay(1)));
  CTempFolder downloads;
  const std::string own = downloads.File("own.eft");
  ASSERT_TRUE(WritePackage(own, Overlay(1), SolidPng(40, 30, cv::Scalar(0, 255, 0, 255))));
  // A distortion carries no picture: its entry shows the current picture through it.
  EffectDescriptor filter;
  filter.nPackageType = 2;
  filter.nDistortion = 3;
  const std::string plain = downloads.File("plain.eft");
  ASSERT_TRUE(WritePackage(plain, filter));
  const std::string notes = downloads.File("notes.txt");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // file is dropped.
  std::ofstream(notes) << "hello";
  // Stands in for the current picture, which the browser asks for when a package brings none of
  // its own. cv::Mat takes rows first, so it is 320 wide and 240 high.
  Start([] { return cv::Mat(240, 320, CV_8UC3, cv::Scalar(30, 90, 200)); });

  EXPECT_TRUE(browser->AddDroppedFiles({QString::fromStdString(own)}));
  ASSERT_EQ(table->GetCellCount(), 1);
  EXPECT_EQ(table->GetEntry(0)->GetDisplayName(), "own");
  // (36, 27) is the middle of an entry picture of 72 × 54. The package's picture is plain green,
  // so finding green there shows that the entry took it from the package and not from the source
  // above.
  EXPECT_EQ(table->GetEntry(0)->GetBitmap().pixelColor(36, 27), QColor(0, 255, 0));
  EXPECT_EQ(manager.GetEffectNames(), Names{own});
  EXPECT_FALSE(browser->AddDroppedFiles({QString::fromStdString(own)})) << "a second drop adds nothing";

  EXPECT_TRUE(browser->AddDroppedFiles({QString::fromStdString(plain)}));
  ASSERT_EQ(table->GetCellCount(), 2);
  // Checked for presence only, since the colours depend on what the distortion does to the
  // picture.
  EXPECT_TRUE(table->GetEntry(1)->HasBitmap());

  // A package of the effects folder is the same entry as its thumbnail.
  EXPECT_TRUE(browser->AddDroppedFiles({QString::fromStdString(Package("a"))}));
  // The dropped package is turned into its thumbnail's path. That is why the click on the
  // thumbnail below finds the entry already there and the counts stay at 3.
  EXPECT_EQ(table->GetEntry(2)->GetPath().toStdString(), folder.ThumbnailPath("Distortions", "a"));
  ClickThumbnail(0);
  EXPECT_EQ(table->GetCellCount(), 3);
  EXPECT_EQ(manager.GetEffectCount(), 3);
  // Neither the repeated drop nor the repeated click has given a message; the text file below is
  // the first to cause one.
  EXPECT_TRUE(TakeMessages().isEmpty());

  EXPECT_FALSE(browser->AddDroppedFiles({QString::fromStdString(notes)}));
  const QStringList messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.front().contains("notes.txt"));
  // The refused file leaves no trace in the table or the manager, so the two are still in step.
  EXPECT_EQ(table->GetCellCount(), 3);
  EXPECT_EQ(manager.GetEffectCount(), 3);
}

}  // namespace
}  // namespace vidorra::test
