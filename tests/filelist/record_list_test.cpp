// CRecordListCtrl: rows newest on top with their texts, check states in step with the heading
// check box, grid and background by emptiness, and the double click.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "filelist/RecordListCtrl.h"
#include "skin/SkinStyle.h"
#include "tests/support/qt/QtTestSupport.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

// Gives each test a fresh, empty list 480 by 125 pixels with the skin's background bitmap. Its URL
// opener only notes the address in m_opened, so a test can check which file would open without
// starting a player.
class RecordListTest : public ::testing::Test {
 protected:
  // The application object has to come first, since Qt allows no widget before it exists; that is
  // why the list is built here and not as a plain member.
  void SetUp() override {
    TestApplication();
    m_pList = std::make_unique<CRecordListCtrl>();
    m_pList->SetBackgroundBitmap(QStringLiteral(VIDORRA_RUN_DIR "/skin/") + kListBackgroundFile);
    m_pList->SetupColumns();
    m_pList->setGeometry(0, 0, 480, 125);
    m_pList->SetUrlOpener([this](const QUrl& url) {
      m_opened << url;
      return true;
    });
  }
  // Rows go in on top, so the numbering runs against the row index: after Add(2), row 0 holds
  // f1.avi and row 1 holds f0.avi. The duration text keeps its two-digit seconds only up to a
  // count of 10.
  void Add(int count) {
    for (int i = 0; i < count; ++i)
      m_pList->AddRecordedFile(QStringLiteral("f%1.avi").arg(i), QStringLiteral("/out/f%1.avi").arg(i),
                             QStringLiteral("00:00:0%1").arg(i));
  }
  // Sets the item's state directly, without a mouse click, so the list has to notice the item
  // change itself to update its rows and the heading.
  void Tick(int row, bool ticked) { m_pList->item(row, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked); }

  std::unique_ptr<CRecordListCtrl> m_pList;  // made after the application object
  QList<QUrl> m_opened;
};

TEST_F(RecordListTest, EmptyListShowsTheSkinBitmapAndNoGrid) {
  EXPECT_EQ(m_pList->rowCount(), 0);
  EXPECT_FALSE(m_pList->showGrid());
  ASSERT_TRUE(m_pList->HasBackgroundBitmap()) << "the skin's list_back.bmp is in the run folder";
  m_pList->show();
  const QImage bitmap(QStringLiteral(VIDORRA_RUN_DIR "/skin/") + kListBackgroundFile);
  const QImage shown = m_pList->viewport()->grab().toImage();
  int same = 0;
  // Every fourth of 480 columns gives 120 samples, so the count below demands that all of them
  // match.
  for (int x = 0; x < 480; x += 4) same += shown.pixelColor(x, 40) == bitmap.pixelColor(x, 40) ? 1 : 0;
  EXPECT_EQ(same, 120) << "the bitmap's row 40 (its text) shows unchanged";
  EXPECT_EQ(m_pList->columnCount(), 3);
  EXPECT_EQ(m_pList->horizontalHeaderItem(1)->text(), "FileName");
  EXPECT_EQ(m_pList->horizontalHeaderItem(2)->text(), "Duration");
  EXPECT_EQ(m_pList->columnWidth(0), 0);
  EXPECT_EQ(m_pList->columnWidth(1), 240);
  EXPECT_EQ(m_pList->columnWidth(2), 160);
}

TEST_F(RecordListTest, NewestRowOnTopWithItsDurationTicked) {
  m_pList->AddRecordedFile("2011-05-04 17-03-09.avi", "/out/2011-05-04 17-03-09.avi", "01:02:05");
  EXPECT_TRUE(m_pList->showGrid());
  m_pList->AddRecordedFile("later.avi", "/out/later.avi", "00:00:03");
  ASSERT_EQ(m_pList->rowCount(), 2);
  EXPECT_EQ(m_pList->item(0, 1)->text(), "later.avi");
  EXPECT_EQ(m_pList->item(0, 2)->text(), "00:00:03");
  EXPECT_EQ(m_pList->item(1, 1)->text(), "2011-05-04 17-03-09.avi");
  EXPECT_EQ(m_pList->item(1, 2)->text(), "01:02:05");
  EXPECT_EQ(m_pList->item(1, 1)->background().color(), ThemeColour(theme::kField)) << "dark rows";
  EXPECT_EQ(m_pList->item(1, 1)->foreground().color(), ThemeColour(theme::kText));
  EXPECT_EQ(m_pList->item(0, 0)->checkState(), Qt::Checked);
  // GetRows follows the table's order, so index 1 is the recording added first.
  EXPECT_EQ(m_pList->GetRows()[1].nTicked, 1);
}

TEST_F(RecordListTest, RowChecksAndTheHeadingStayInStep) {
  Add(3);
  EXPECT_TRUE(m_pList->GetCheckHeader()->IsTicked());
  Tick(1, false);
  EXPECT_EQ(m_pList->GetRows()[1].nTicked, 0);
  EXPECT_FALSE(m_pList->GetCheckHeader()->IsTicked());
  Tick(1, true);
  EXPECT_TRUE(m_pList->GetCheckHeader()->IsTicked()) << "every row ticked ticks the heading";

  // A click on heading 0 (widened so it can be clicked) sets every row to its new state.
  m_pList->setColumnWidth(0, 30);
  // The click goes to the header's viewport, which receives its mouse events, and x = 15 is the
  // middle of the 30 pixel column. The heading is ticked at this point, so this click clears all
  // three rows and the next one ticks them again.
  QTest::mouseClick(m_pList->GetCheckHeader()->viewport(), Qt::LeftButton, {}, QPoint(15, 5));
  EXPECT_FALSE(m_pList->GetCheckHeader()->IsTicked());
  EXPECT_EQ(m_pList->CountTicked(), 0);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(m_pList->item(row, 0)->checkState(), Qt::Unchecked);
  QTest::mouseClick(m_pList->GetCheckHeader()->viewport(), Qt::LeftButton, {}, QPoint(15, 5));
  EXPECT_EQ(m_pList->CountTicked(), 3);
}

TEST_F(RecordListTest, DoubleClickOpensTheSelectedFileOnly) {
  EXPECT_FALSE(m_pList->OpenSelectedFile());
  Add(2);
  // Makes sure no row is selected, whatever adding the rows did to the selection.
  m_pList->clearSelection();
  EXPECT_FALSE(m_pList->OpenSelectedFile()) << "no selected row opens nothing";
  EXPECT_TRUE(m_opened.isEmpty());
  m_pList->show();
  // Row 1 is the older file, f0.avi. The single click before the double click must open nothing by
  // itself, or m_opened would hold more than one address.
  const QRect cell = m_pList->visualItemRect(m_pList->item(1, 1));
  QTest::mouseClick(m_pList->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(m_pList->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_EQ(m_opened.size(), 1);
  EXPECT_EQ(m_opened.front(), QUrl::fromLocalFile("/out/f0.avi"));
}

}  // namespace
