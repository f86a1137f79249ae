// CPreviewWidget: an image handed over on another thread is painted 1:1 on the GUI thread.

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <thread>

#include "pipeline/ui/PreviewWidget.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra {
namespace {

// Widget and image are both 480 × 360, so a widget coordinate names the same image pixel, and a
// few sampled points are enough to show a shift, a scaling or swapped colour channels.
TEST(PreviewWidgetTest, ImageFromAnotherThreadIsPaintedOneToOne) {
  test::TestApplication();
  CPreviewWidget preview;
  preview.setGeometry(0, 0, 480, 360);
  preview.show();
  EXPECT_EQ(preview.grab().toImage().pixelColor(10, 10), QColor(Qt::black));  // before any image

  cv::Mat image(360, 480, CV_8UC3, cv::Scalar(0, 0, 0));
  image(cv::Rect(0, 0, 240, 360)).setTo(cv::Scalar(255, 0, 0));  // left half blue (B G R)
  // at() takes row then column, so this pixel is read back below as pixelColor(300, 100).
  image.at<cv::Vec3b>(100, 300) = cv::Vec3b(0, 200, 0);          // one green pixel
  std::thread frameThread([&] { preview.ShowPreview(image); });
  // The GUI thread blocks here without running events, so ShowPreview must return without waiting
  // for a paint, or the join would never end.
  frameThread.join();

  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.grab().toImage().pixelColor(10, 10) == QColor(0, 0, 255); }, 5000));
  const QImage painted = preview.grab().toImage();
  // Columns 239 and 240 lie on either side of the colour edge, so a picture moved or stretched by
  // one pixel fails here.
  EXPECT_EQ(painted.pixelColor(239, 359), QColor(0, 0, 255));
  EXPECT_EQ(painted.pixelColor(240, 0), QColor(0, 0, 0));
  EXPECT_EQ(painted.pixelColor(300, 100), QColor(0, 200, 0));
}

// A shown 480 × 360 preview holding a picture of one colour.
class ShownPreview {
 public:
  explicit ShownPreview(const cv::Scalar& bgr) {
    test::TestApplication();
    m_preview = std::make_unique<CPreviewWidget>();
    m_preview->setGeometry(0, 0, 480, 360);
    m_preview->show();
    Show(bgr);
  }
  // A picture handed over as the frame thread would, and painted.
  void Show(const cv::Scalar& bgr) {
    // The Mat is a temporary, gone before the events below run, so the widget has to hold on to
    // the pixels itself.
    m_preview->ShowPreview(cv::Mat(360, 480, CV_8UC3, bgr));
    QCoreApplication::processEvents();
  }
  CPreviewWidget& operator*() { return *m_preview; }

 private:
  std::unique_ptr<CPreviewWidget> m_preview;
};

TEST(PreviewWidgetTest, ASnapshotFlashesWhiteAndFadesBack) {
  ShownPreview shown(cv::Scalar(0, 0, 0));
  CPreviewWidget& preview = *shown;
  preview.Flash();
  EXPECT_TRUE(preview.IsFlashing());
  // The picture beneath is black, so this lightness can only come from the flash; grab() renders
  // at once, with no events run since Flash().
  EXPECT_GT(preview.grab().toImage().pixelColor(240, 180).lightness(), 150) << "bright at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.IsFlashing(); }, 3000));
  QTest::qWait(50);
  EXPECT_EQ(preview.grab().toImage().pixelColor(240, 180), QColor(Qt::black)) << "and gone after the fade";
}

TEST(PreviewWidgetTest, TheCountdownIsDrawnOverThePictureUntilItIsZero) {
  ShownPreview shown(cv::Scalar(0, 0, 0));
  CPreviewWidget& preview = *shown;
  preview.SetCountdown(3);
  const QImage counting = preview.grab().toImage();
  int light = 0;
  // Every second pixel of a 160 × 160 square around the centre (240, 180) gives 80 × 80 = 6400
  // samples; over 200 light ones is about 3 %.
  for (int y = 100; y < 260; y += 2) {
    for (int x = 160; x < 320; x += 2) light += counting.pixelColor(x, y).lightness() > 200 ? 1 : 0;
  }
  EXPECT_GT(light, 200) << "a big number in the middle";
  EXPECT_EQ(counting.pixelColor(10, 10), QColor(Qt::black)) << "the corners stay the picture";
  preview.SetCountdown(0);
  EXPECT_EQ(preview.grab().toImage().pixelColor(240, 180), QColor(Qt::black));
}

TEST(PreviewWidgetTest, FullScreenShowsThePictureFittedAndLeavesOnEscape) {
  ShownPreview shownPreview(cv::Scalar(0, 200, 0));
  CPreviewWidget& preview = *shownPreview;
  // The spy counts only from its construction, so it is made before full screen is entered.
  QSignalSpy left(&preview, &CPreviewWidget::FullScreenLeft);
  preview.SetFullScreen(true);
  QWidget* full = preview.GetFullScreenWindow();
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->isFullScreen());
  EXPECT_FALSE(full->accessibleName().isEmpty());
  // The screen's middle shows the picture, scaled up.
  const QImage shown = full->grab().toImage();
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0, 200, 0));
  // New pictures reach it too.
  shownPreview.Show(cv::Scalar(200, 0, 0));
  // This blue is B G R (200, 0, 0) and must come out as R G B (0, 0, 200); the green before looks
  // the same in either order.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return full->grab().toImage().pixelColor(shown.width() / 2, shown.height() / 2) == QColor(0, 0, 200); },
      3000));
  QTest::keyClick(full, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !preview.IsFullScreen(); }, 3000));
  // One signal for the whole round trip: entering must not emit it, and leaving must not emit it
  // twice.
  EXPECT_EQ(left.count(), 1);
}

}  // namespace
}  // namespace vidorra
