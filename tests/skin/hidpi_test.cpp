// At a device pixel ratio of 2 (QT_SCALE_FACTOR=2) the skin is drawn from its @2x bitmaps:
// every bitmap of the layout has a companion of exactly twice its size, and a button shows
// that companion pixel for pixel instead of a stretched, soft copy.

#include <QImage>

#include "skin/HoverButton.h"
#include "skin/SkinBitmap.h"
#include "skin/SkinLayout.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {
namespace {

QApplication& ScaledApplication() {
  ::setenv("QT_SCALE_FACTOR", "2", 1);  // before the application object reads it
  return TestApplication();
}

const QString kSkinDir = QStringLiteral(VIDORRA_RUN_DIR "/skin/");

TEST(HiDpiTest, EverySkinBitmapHasACompanionOfTwiceItsSize) {
  ScaledApplication();
  QStringList files = {kMainBackgroundFile, kFileListBackgroundFile, kSelectBackgroundFile};
  auto addButtons = [&files](const auto& layout) {
    for (const SkinControl& control : layout) {
      if (control.skinBase == nullptr) continue;
      for (const char* suffix : kSkinStateSuffixes) files << QString::fromLatin1(control.skinBase) + suffix;
    }
  };
  addButtons(kMainWindowLayout);
  addButtons(kSelectDialogLayout);
  for (const char* category : {"animations", "distortions", "filters", "scenes", "faces", "accessories", "frames"}) {
    files << QString::fromLatin1(kCategoryIconPrefix) + category + ".png";
  }
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    CSkinBitmap bitmap;
    ASSERT_TRUE(bitmap.Load(kSkinDir + file));
    ASSERT_TRUE(bitmap.HasHiDpi());
    EXPECT_EQ(bitmap.ForRatio(2.0).size(), 2 * bitmap.GetSize());
    EXPECT_EQ(bitmap.ForRatio(2.0).devicePixelRatio(), 2.0);
    EXPECT_EQ(bitmap.ForRatio(1.0).size(), bitmap.GetSize());
  }
}

TEST(HiDpiTest, AButtonShowsTheDoubleBitmapPixelForPixel) {
  ScaledApplication();
  CHoverButton button;
  ASSERT_EQ(button.devicePixelRatio(), 2.0);
  const QString base = kSkinDir + "record";
  button.SetSkinBitmaps(base + kSkinStateSuffixes[0], base + kSkinStateSuffixes[1], base + kSkinStateSuffixes[2]);
  button.setGeometry(0, 0, 54, 47);
  button.show();
  const QImage shown = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage sharp = QImage(HiDpiPath(base + kSkinStateSuffixes[0])).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(108, 94));
  ASSERT_EQ(sharp.size(), QSize(108, 94));
  int different = 0;
  for (int y = 0; y < 94; ++y) {
    for (int x = 0; x < 108; ++x) different += shown.pixel(x, y) != sharp.pixel(x, y) ? 1 : 0;
  }
  EXPECT_EQ(different, 0);
  EXPECT_EQ(HiDpiPath("/x/a.b/c.bmp"), "/x/a.b/c@2x.bmp");
  EXPECT_EQ(HiDpiPath("/x/a.b/c"), "/x/a.b/c@2x");
}

}  // namespace
}  // namespace vidorra::test
