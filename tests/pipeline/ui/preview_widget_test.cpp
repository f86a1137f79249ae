// CPreviewWidget: an image handed over on another thread is painted 1:1 on the GUI thread.

#include <QImage>
#include <QTest>

#include <thread>

#include "pipeline/ui/PreviewWidget.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra {
namespace {

TEST(PreviewWidgetTest, ImageFromAnotherThreadIsPaintedOneToOne) {
  test::TestApplication();
  CPreviewWidget preview;
  preview.setGeometry(0, 0, 480, 360);
  preview.show();
  EXPECT_EQ(preview.grab().toImage().pixelColor(10, 10), QColor(Qt::black));  // before any image

  cv::Mat image(360, 480, CV_8UC3, cv::Scalar(0, 0, 0));
  image(cv::Rect(0, 0, 240, 360)).setTo(cv::Scalar(255, 0, 0));  // left half blue (B G R)
  image.at<cv::Vec3b>(100, 300) = cv::Vec3b(0, 200, 0);          // one green pixel
  std::thread frameThread([&] { preview.ShowPreview(image); });
  frameThread.join();

  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.grab().toImage().pixelColor(10, 10) == QColor(0, 0, 255); }, 5000));
  const QImage painted = preview.grab().toImage();
  EXPECT_EQ(painted.pixelColor(239, 359), QColor(0, 0, 255));
  EXPECT_EQ(painted.pixelColor(240, 0), QColor(0, 0, 0));
  EXPECT_EQ(painted.pixelColor(300, 100), QColor(0, 200, 0));
}

}  // namespace
}  // namespace vidorra
