// Clicks on the tray icon: a double click restores the window and shows no menu; a single
// click shows the menu once the double-click interval has passed.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "app/TrayClicks.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra {
namespace {

TEST(TrayClicks, ADoubleClickRestoresWithoutTheMenu) {
  test::TestApplication();
  CTrayClicks clicks;
  QSignalSpy menu(&clicks, &CTrayClicks::MenuRequested);
  QSignalSpy restore(&clicks, &CTrayClicks::RestoreRequested);
  clicks.OnActivated(QSystemTrayIcon::Trigger);  // the first click of the double click
  clicks.OnActivated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(restore.count(), 1);
  QTest::qWait(QApplication::doubleClickInterval() * 2);
  EXPECT_EQ(menu.count(), 0);
}

TEST(TrayClicks, ASingleClickShowsTheMenuAfterTheDoubleClickInterval) {
  test::TestApplication();
  CTrayClicks clicks;
  QSignalSpy menu(&clicks, &CTrayClicks::MenuRequested);
  QSignalSpy restore(&clicks, &CTrayClicks::RestoreRequested);
  clicks.OnActivated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(menu.count(), 0);
  EXPECT_TRUE(menu.wait(QApplication::doubleClickInterval() * 10));
  EXPECT_EQ(menu.count(), 1);
  // The context menu, the middle button and unknown reasons are not this object's business.
  for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
    clicks.OnActivated(reason);
  }
  QTest::qWait(QApplication::doubleClickInterval() * 2);
  EXPECT_EQ(menu.count(), 1);
  EXPECT_EQ(restore.count(), 0);
}

TEST(TrayClicks, TheMenuEndsWithQuitAfterASeparator) {
  test::TestApplication();
  QMenu menu;
  int shown = 0;
  int quit = 0;
  auto* share = new QAction(QStringLiteral("Share as camera"), &menu);
  FillTrayMenu(menu, [&shown] { ++shown; }, share, [&quit] { ++quit; });
  const QList<QAction*> actions = menu.actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), "Show Window");
  EXPECT_EQ(actions[1], share);
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_EQ(actions[3]->text(), "Quit");
  actions[0]->trigger();
  actions[3]->trigger();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(quit, 1);
}

}  // namespace
}  // namespace vidorra
