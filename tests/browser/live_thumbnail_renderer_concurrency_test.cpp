// The live thumbnails' renderer on its own thread: pictures follow the camera picture, stand
// still while paused, belong to the page asked for, restart play-once animations, put face
// effects on the face (and ask for the fixed thumbnail while no face is in view), and place
// the packages' pixel coordinates at the small working size.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "browser/LiveThumbnailRenderer.h"
#include "effects/Effect.h"
#include "effects/EffectClock.h"
#include "effects/manager/FaceTracker.h"
#include "tests/effects/EffectTestSupport.h"

namespace vidorra::test {
namespace {

const cv::Size kRender(160, 120);
const cv::Size kPicture(80, 60);
const cv::Scalar kRed(0, 0, 255);
const cv::Scalar kBlue(255, 0, 0);

// The camera: a picture the test swaps while the renderer copies it on its own thread.
class FakeCamera {
 public:
  explicit FakeCamera(cv::Mat picture) : m_picture(std::move(picture)) {}
  void Show(cv::Mat picture) {
    std::lock_guard lock(m_mutex);
    m_picture = std::move(picture);
  }
  bool Copy(cv::Mat& target) {
    ++m_nCopies;
    std::lock_guard lock(m_mutex);
    if (m_picture.empty()) return false;
    m_picture.copyTo(target);
    return true;
  }
  int Copies() const { return m_nCopies; }
  CLiveThumbnailRenderer::PictureSource Source() {
    return [this](cv::Mat& target) { return Copy(target); };
  }

 private:
  std::mutex m_mutex;  // guards m_picture
  cv::Mat m_picture;
  std::atomic<int> m_nCopies{0};
};

cv::Mat Plain(const cv::Scalar& colour, cv::Size size = {640, 480}) { return cv::Mat(size, CV_8UC3, colour); }

EffectDescriptor ColourFilter(int variant) {
  EffectDescriptor d;
  d.nPackageType = 5;
  d.nFilter = variant;
  return d;
}

// A looping or play-once overlay of solid frames stacked top to bottom, in pixels of 480 × 360.
EffectDescriptor Overlay(int frames, int durationMs, bool playOnce, cv::Rect place) {
  EffectDescriptor d;
  d.nPackageType = 1;
  d.nFrameCount = frames;
  d.aFrameDurations.assign(static_cast<size_t>(frames), durationMs);
  d.bPlayOnce = playOnce ? 1 : 0;
  d.nWidth = place.width;
  d.nHeight = place.height;
  d.nPosX = place.x;
  d.nPosY = place.y;
  return d;
}

std::vector<uint8_t> FramesPng(const std::vector<cv::Scalar>& colours) {
  cv::Mat strip(static_cast<int>(colours.size()) * 10, 10, CV_8UC4);
  for (size_t k = 0; k < colours.size(); ++k) {
    const cv::Scalar& c = colours[k];
    strip(cv::Rect(0, static_cast<int>(k) * 10, 10, 10)).setTo(cv::Scalar(c[0], c[1], c[2], 255));
  }
  return PngOf(strip);
}

cv::Vec3b At(const cv::Mat& picture, int x, int y) { return picture.at<cv::Vec3b>(y, x); }
bool Near(const cv::Vec3b& pixel, const cv::Scalar& colour, int tolerance = 12) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(pixel[c] - static_cast<int>(colour[c])) > tolerance) return false;
  }
  return true;
}

class LiveThumbnailRendererTest : public ::testing::Test {
 protected:
  std::string Package(const std::string& name, const EffectDescriptor& d, const std::vector<uint8_t>& png = {}) {
    const std::string path = m_folder.File(name + ".eft");
    EXPECT_TRUE(WritePackage(path, d, png)) << path;
    return path;
  }
  static LiveThumbnailOptions Options(int periodMs = 20) {
    LiveThumbnailOptions options;
    options.renderSize = kRender;
    options.periodMs = periodMs;
    options.lowPriority = false;
    return options;
  }
  // Takes pictures until one of cell satisfies accept (true), or about 20 s pass (false).
  static bool WaitForPicture(CLiveThumbnailRenderer& renderer, int cell,
                             const std::function<bool(const LiveThumbnail&)>& accept) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      renderer.WaitForRefreshAfter(renderer.RefreshCount(), 2000);
      for (const LiveThumbnail& thumbnail : renderer.TakeThumbnails()) {
        if (thumbnail.cell == cell && accept(thumbnail)) return true;
      }
    }
    return false;
  }

  CTempFolder m_folder;
};

TEST_F(LiveThumbnailRendererTest, PicturesFollowTheCameraAndStandStillWhilePaused) {
  FakeCamera camera(Plain(cv::Scalar(200, 60, 20)));
  const std::string negative = Package("Negative", ColourFilter(10));
  const std::string grey = Package("Grey", ColourFilter(2));
  CLiveThumbnailRenderer renderer(camera.Source(), Options());
  const uint64_t first = renderer.SetCells({negative, m_folder.File("missing.eft"), grey}, kPicture);

  // The negative of the camera's colour, at the size asked for.
  ASSERT_TRUE(WaitForPicture(renderer, 0, [&](const LiveThumbnail& t) {
    EXPECT_EQ(t.page, first);
    return t.picture.size() == kPicture && Near(At(t.picture, 40, 30), cv::Scalar(55, 195, 235));
  }));
  camera.Show(Plain(cv::Scalar(10, 250, 120)));
  ASSERT_TRUE(WaitForPicture(renderer, 0, [](const LiveThumbnail& t) {
    return Near(At(t.picture, 40, 30), cv::Scalar(245, 5, 135));
  }));

  // A package that builds nothing hands nothing over; the other cells draw.
  std::vector<int> cells;
  renderer.WaitForRefreshAfter(renderer.RefreshCount(), 2000);
  for (const LiveThumbnail& t : renderer.TakeThumbnails()) cells.push_back(t.cell);
  EXPECT_EQ(std::count(cells.begin(), cells.end(), 1), 0);
  EXPECT_EQ(std::count(cells.begin(), cells.end(), 2), 1);

  // Paused (the window hidden): once the refresh under way has ended, nothing more runs.
  renderer.SetPaused(LiveThumbnailPause::kHidden, true);
  EXPECT_TRUE(renderer.IsPaused());
  renderer.WaitForRefreshAfter(renderer.RefreshCount(), 100);
  renderer.TakeThumbnails();
  const uint64_t refreshes = renderer.RefreshCount();
  const int copies = camera.Copies();
  camera.Show(Plain(kBlue));
  EXPECT_FALSE(renderer.WaitForRefreshAfter(refreshes, 400));
  EXPECT_EQ(camera.Copies(), copies);
  EXPECT_TRUE(renderer.TakeThumbnails().empty());

  // Two reasons: both must go before the pictures move again.
  renderer.SetPaused(LiveThumbnailPause::kRecording, true);
  renderer.SetPaused(LiveThumbnailPause::kHidden, false);
  EXPECT_TRUE(renderer.IsPaused());
  EXPECT_FALSE(renderer.WaitForRefreshAfter(refreshes, 200));
  renderer.SetPaused(LiveThumbnailPause::kRecording, false);
  ASSERT_TRUE(WaitForPicture(renderer, 0, [](const LiveThumbnail& t) {
    return Near(At(t.picture, 40, 30), cv::Scalar(0, 255, 255));  // the negative of blue
  }));

  // A new page: only its cells come out, with its number.
  const uint64_t second = renderer.SetCells({grey}, kPicture);
  EXPECT_GT(second, first);
  ASSERT_TRUE(WaitForPicture(renderer, 0, [&](const LiveThumbnail& t) {
    EXPECT_EQ(t.page, second);
    return Near(At(t.picture, 40, 30), cv::Scalar::all(At(t.picture, 40, 30)[0]), 2);  // grey
  }));
  for (int i = 0; i < 3; ++i) {
    renderer.WaitForRefreshAfter(renderer.RefreshCount(), 2000);
    for (const LiveThumbnail& t : renderer.TakeThumbnails()) {
      EXPECT_EQ(t.page, second);
      EXPECT_EQ(t.cell, 0);
    }
  }
}

TEST_F(LiveThumbnailRendererTest, PlayOnceAnimationStartsAgainAfterItsEnd) {
  FakeCamera camera(Plain(cv::Scalar(90, 90, 90)));
  CManualClock clock(1000);
  // Red for 100 ms, then blue, played once, over the whole picture.
  const std::string show =
      Package("Show", Overlay(2, 100, true, cv::Rect(0, 0, 480, 360)), FramesPng({kRed, kBlue}));
  LiveThumbnailOptions options = Options();
  options.clock = &clock;
  CLiveThumbnailRenderer renderer(camera.Source(), options);
  renderer.SetCells({show}, kPicture);
  const auto colour = [](const cv::Scalar& c) {
    return [c](const LiveThumbnail& t) { return !t.picture.empty() && Near(At(t.picture, 40, 30), c); };
  };
  ASSERT_TRUE(WaitForPicture(renderer, 0, colour(kRed)));
  clock.AdvanceMs(150);
  ASSERT_TRUE(WaitForPicture(renderer, 0, colour(kBlue)));
  clock.AdvanceMs(300);  // past the end: the show finishes and starts again from red
  EXPECT_TRUE(WaitForPicture(renderer, 0, colour(kRed)));
}

TEST_F(LiveThumbnailRendererTest, FaceEffectsSitOnTheFaceAndGiveWayWithoutOne) {
  // A face a seventh of the picture wide: the live program finds it, so must the thumbnails.
  const cv::Mat face = AstronautWorkImage(0, 60, 0.8);
  ASSERT_FALSE(face.empty());
  FakeCamera camera(face);
  EffectDescriptor mask = Overlay(1, 1000, false, cv::Rect(0, 0, 240, 240));
  mask.nPackageType = 0;  // anchor mode 0: over the face rectangle
  const std::string path = Package("Mask", mask, FramesPng({kRed}));
  LiveThumbnailOptions options = Options();
  options.cascadePath = kFaceCascadeName;
  CLiveThumbnailRenderer renderer(camera.Source(), options);
  // Faces are followed at the render size, the cells drawn at the (smaller) picture size.
  renderer.SetCells({path}, kPicture);

  // Face effects are shown on a close view of the face: the mask, over the face, fills about
  // a third of the picture's width (the face is a twentieth of it in the whole picture).
  ASSERT_TRUE(WaitForPicture(renderer, 0, [&](const LiveThumbnail& t) {
    if (t.picture.empty()) return false;
    cv::Mat red;
    cv::inRange(t.picture, cv::Scalar(0, 0, 230), cv::Scalar(25, 25, 255), red);
    const cv::Rect box = cv::boundingRect(red);
    return t.picture.size() == kPicture && box.width > kPicture.width / 4 && box.width < kPicture.width / 2 &&
           box.contains({kPicture.width / 2, kPicture.height / 2});
  }));
  // No face in view: the cell asks once for its fixed thumbnail (an empty picture).
  camera.Show(Plain(cv::Scalar(128, 128, 128)));
  EXPECT_TRUE(WaitForPicture(renderer, 0, [](const LiveThumbnail& t) { return t.picture.empty(); }));
}

TEST(LiveThumbnailScalingTest, TheCloseViewOfAFaceStaysInsideThePicture) {
  const cv::Size picture(160, 120);
  const struct {
    cv::Rect face;
    cv::Rect2d view;
  } cases[] = {
      {{70, 50, 20, 20}, {48, 33, 64, 48}},      // 3.2 face widths, centred a little above the middle
      {{2, 100, 20, 20}, {0, 72, 64, 48}},       // at the bottom-left corner: moved inside
      {{40, 10, 80, 80}, {0, 0, 160, 120}},      // a face too near: the whole picture
  };
  for (const auto& c : cases) {
    const cv::Rect2d view = CLiveThumbnailRenderer::FaceView(c.face, picture);
    EXPECT_NEAR(view.x, c.view.x, 0.01) << c.face;
    EXPECT_NEAR(view.y, c.view.y, 0.01) << c.face;
    EXPECT_NEAR(view.width, c.view.width, 0.01) << c.face;
    EXPECT_NEAR(view.height, c.view.height, 0.01) << c.face;
  }
}

TEST(LiveThumbnailScalingTest, PixelPlacesOfThePackagesShrinkWithTheWorkingSize) {
  const cv::Size work(160, 120);  // a third of 480 × 360
  const std::vector<uint8_t> png = FramesPng({kRed});
  struct Case {
    const char* what;
    EffectDescriptor descriptor;
    cv::Point position;  // (-1, -1): anywhere from (0, 0) to (66, 66)
    cv::Size size;
  };
  EffectDescriptor relative = Overlay(1, 100, false, cv::Rect(90, 30, 0, 0));
  relative.nCoordMode = 1;
  relative.nWidthPercent = 50;
  relative.nHeightPercent = 25;
  EffectDescriptor random = Overlay(1, 100, false, cv::Rect(0, 0, 120, 90));
  random.bRandomPosition = 1;
  std::vector<Case> cases = {
      {"absolute overlay", Overlay(1, 100, false, cv::Rect(351, 12, 120, 45)), {117, 4}, {40, 15}},
      {"relative overlay, pixel place", relative, {30, 10}, {80, 30}},
      {"random place", random, {-1, -1}, {40, 30}},
  };
  for (Case& c : cases) {
    c.descriptor.pImageData = png;
    c.descriptor.nImageSize = static_cast<int32_t>(png.size());
    std::string reason;
    const std::unique_ptr<CEffect> effect = CLiveThumbnailRenderer::BuildForWorkingSize(c.descriptor, work, &reason);
    ASSERT_NE(effect, nullptr) << c.what << ": " << reason;
    EXPECT_EQ(effect->GetSize(), c.size) << c.what;
    if (c.position.x >= 0) {
      EXPECT_EQ(effect->GetPosition(), c.position) << c.what;
    } else {
      EXPECT_TRUE(cv::Rect(0, 0, 67, 67).contains(effect->GetPosition())) << c.what << effect->GetPosition();
    }
  }

  // A scene's picture and its pixel quad shrink together: the live picture lands in the hole.
  EffectDescriptor scene = Overlay(1, 100, false, cv::Rect(0, 0, 480, 360));
  scene.nPackageType = 6;
  scene.nQuadCount = 1;
  scene.aQuadsAbsolute = {EffectQuad{{{240, 0}, {240, 360}, {480, 0}, {480, 360}}}};  // the right half
  cv::Mat holed(360, 480, CV_8UC4, cv::Scalar(255, 0, 0, 255));
  holed(cv::Rect(240, 0, 240, 360)).setTo(cv::Scalar(0, 0, 0, 0));
  scene.pImageData = PngOf(holed);
  scene.nImageSize = static_cast<int32_t>(scene.pImageData.size());
  const std::unique_ptr<CEffect> effect = CLiveThumbnailRenderer::BuildForWorkingSize(scene, work);
  ASSERT_NE(effect, nullptr);
  cv::Mat frame = Plain(kRed, work);
  ASSERT_TRUE(effect->Apply(frame, false));
  EXPECT_TRUE(Near(At(frame, 40, 60), kBlue));   // the scene's picture
  EXPECT_TRUE(Near(At(frame, 120, 60), kRed));   // the live picture in the hole
}

}  // namespace
}  // namespace vidorra::test
