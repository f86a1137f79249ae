// The live thumbnails on the strip: the buttons of the shown category take the renderer's
// pictures of the camera picture, follow it while it changes, stand still while the window
// is hidden, show their fixed pictures again when turned off, and follow a rebuilt strip.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>

#include <functional>
#include <mutex>

#include "browser/EffectCatalogue.h"
#include "browser/LiveThumbnails.h"
#include "browser/ThumbNailControl.h"
#include "browser/ThumbnailButton.h"
#include "tests/support/EffectsFolder.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {
namespace {

EffectDescriptor Negative() {
  EffectDescriptor d;
  d.nPackageType = 5;
  d.nFilter = 10;
  return d;
}

class LiveThumbnailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    strip = new CThumbNailControl(&window);
    strip->setGeometry(0, 0, 287, 318);
    strip->SetThumbSize(80, 60);
    window.resize(300, 330);
    window.show();
  }
  void Show(const cv::Scalar& colour) {
    std::lock_guard lock(m_mutex);
    m_camera = cv::Mat(480, 640, CV_8UC3, colour);
  }
  CLiveThumbnailRenderer::PictureSource Camera() {
    return [this](cv::Mat& target) {
      std::lock_guard lock(m_mutex);
      m_camera.copyTo(target);
      return !target.empty();
    };
  }
  void Fill(const std::vector<std::string>& names) {
    strip->RemoveAllThumbnails();
    for (const std::string& name : names) {
      ASSERT_TRUE(strip->AddThumbnail(QString::fromStdString(folder.ThumbnailPath("Filters", name))));
    }
  }
  // Runs the event loop until condition holds (true) or about 20 s pass (false).
  static bool Until(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (condition()) return true;
    }
    return false;
  }
  // Runs the event loop for about ms milliseconds.
  static void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QRgb Middle(int button) const {
    const QImage& bitmap = strip->GetButton(button)->GetBitmap();
    return bitmap.pixel(bitmap.width() / 2, bitmap.height() / 2);
  }

  QApplication& application = TestApplication();  // before any widget
  CEffectsFolder folder;
  CEffectCatalogue catalogue{folder.Path() + "/EffectsBmps/", folder.Path() + "/Effects/"};
  QWidget window;
  CThumbNailControl* strip = nullptr;

 private:
  std::mutex m_mutex;  // guards m_camera (the renderer's thread copies it)
  cv::Mat m_camera;
};

TEST_F(LiveThumbnailsTest, ButtonsShowTheEffectOnTheCameraPictureUntilHiddenOrTurnedOff) {
  // The fixed thumbnail is green; the live one is the negative of the camera's colour.
  ASSERT_TRUE(folder.AddThumbnail("Filters", "Negative", cv::Scalar(0, 200, 0)));
  ASSERT_TRUE(folder.AddPackage("Filters", "Negative", Negative()));
  ASSERT_TRUE(folder.AddThumbnail("Filters", "Broken", cv::Scalar(0, 200, 0)));
  Fill({"Negative", "Broken"});
  const QRgb fixed = Middle(0);
  Show(cv::Scalar(255, 255, 255));  // white: the negative is black
  LiveThumbnailOptions options;
  options.periodMs = 30;
  options.lowPriority = false;
  CLiveThumbnails live(*strip, catalogue, Camera(), options);
  EXPECT_EQ(Middle(0), fixed) << "the fixed picture shows first";

  ASSERT_TRUE(Until([&] { return Middle(0) == qRgb(0, 0, 0); }));
  EXPECT_EQ(strip->GetButton(0)->GetBitmap().size(), strip->GetButton(0)->GetFixedBitmap().size());
  Show(cv::Scalar(0, 0, 0));
  ASSERT_TRUE(Until([&] { return Middle(0) == qRgb(255, 255, 255); }));
  EXPECT_EQ(Middle(1), fixed) << "a thumbnail without a package keeps its picture";

  // Hidden: the picture stands still however the camera changes.
  live.SetPaused(LiveThumbnailPause::kHidden, true);
  Pump(200);  // what was under way arrives
  Show(cv::Scalar(255, 255, 255));
  Pump(400);
  EXPECT_EQ(Middle(0), qRgb(255, 255, 255));
  live.SetPaused(LiveThumbnailPause::kHidden, false);
  ASSERT_TRUE(Until([&] { return Middle(0) == qRgb(0, 0, 0); }));

  // Turned off: the fixed picture at once, and it stays.
  live.SetEnabled(false);
  EXPECT_EQ(Middle(0), fixed);
  Show(cv::Scalar(0, 0, 0));
  Pump(300);
  EXPECT_EQ(Middle(0), fixed);
  live.SetEnabled(true);
  ASSERT_TRUE(Until([&] { return Middle(0) == qRgb(255, 255, 255); }));

  // The strip rebuilt in another order: the live picture moves with its package.
  Fill({"Broken", "Negative"});
  ASSERT_TRUE(Until([&] { return Middle(1) == qRgb(255, 255, 255); }));
  EXPECT_EQ(Middle(0), fixed);
}

}  // namespace
}  // namespace vidorra::test
