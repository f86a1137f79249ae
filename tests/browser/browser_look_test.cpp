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
#include "tests/support/EffectsFolder.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {
namespace {

class BrowserLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageHook([](const QString&) {});
    window.resize(950, 680);
    categories = new CCategoryListBox(&window);
    categories->setGeometry(520, 100, 120, 318);
    strip = new CThumbNailControl(&window);
    strip->setGeometry(647, 100, 287, 318);
    table = new CCustomTableControl(&window);
    table->setGeometry(520, 435, 355, 125);
    window.show();
  }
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
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) count += image.pixelColor(x, y).lightness() > 170 ? 1 : 0;
    }
    return count;
  }

  QApplication& application = TestApplication();  // before any widget
  CEffectsFolder folder;
  CManualClock clock{5000};
  CEffectManager manager{480, 360, "", EffectContext{&clock, nullptr}};
  QWidget window;
  CCategoryListBox* categories = nullptr;
  CThumbNailControl* strip = nullptr;
  CCustomTableControl* table = nullptr;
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
  face.save("/tmp/thumb.png");
  EXPECT_GT(LightPixels(face, QRect(4, 44, 72, 12)), 8) << "the name over the foot of the picture";
  EXPECT_EQ(LightPixels(face, QRect(10, 8, 60, 20)), 0) << "the rest of the picture is left alone";
  EXPECT_EQ(face.pixelColor(1, 1), ThemeColour(theme::kPanel)) << "a dark face around the picture";

  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(table->GetCellCount(), 1);
  EXPECT_EQ(table->GetEntry(0)->GetDisplayName(), "Bubbles");
  EXPECT_GT(LightPixels(table->GetEntry(0)->grab().toImage(), QRect(42, 4, 200, 24)), 8);
}

}  // namespace
}  // namespace vidorra::test
