// The neural face finder with its detection worker: the frame thread hands pictures over and
// goes on following the face, the worker's late results land on the moving face, the finder
// can be changed while the frame thread draws, and the manager may go while a detection runs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "effects/manager/EffectManager.h"
#include "effects/manager/FaceTracker.h"
#include "tests/effects/EffectTestSupport.h"
#include "tests/effects/FaceClips.h"

namespace vidorra {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;
const std::string kModelPath = std::string(VIDORRA_RUN_DIR) + "/" + kFaceModelName;
const std::string kCascadePath = std::string(VIDORRA_RUN_DIR) + "/" + kFaceCascadeName;

class NeuralFaceWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_mask = m_folder.File("mask.eft");
    ASSERT_TRUE(test::WriteTestMask(m_mask));
  }
  std::unique_ptr<CEffectManager> Make(bool backgroundFirst) {
    auto manager = std::make_unique<CEffectManager>(kWidth, kHeight, kCascadePath);
    manager->SetPaintMode(false);
    if (backgroundFirst) {
      EXPECT_TRUE(manager->DetectFacesInBackground());
    }
    std::string note;
    EXPECT_EQ(manager->UseFaceFinder(FaceFinderKind::kNeural, &note, kModelPath), FaceFinderKind::kNeural) << note;
    if (!backgroundFirst) {
      EXPECT_TRUE(manager->DetectFacesInBackground());
    }
    EXPECT_TRUE(manager->LoadEffect(m_mask));
    return manager;
  }
  test::CTempFolder m_folder;
  std::string m_mask;
};

// The face moves back and forth 2.5 px a frame; frames come every 10 ms (faster than the
// program's 50), so results arrive one or more frames late, however slow the detection is
// (under a sanitizer, very late). Every mask drawn is on the face where it is in that frame.
TEST_F(NeuralFaceWorker, LateResultsLandOnTheMovingFace) {
  {
    std::unique_ptr<CEffectManager> manager = Make(true);
    const cv::Mat background = test::ClipBackground();
    int found = 0, onFace = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int i = 0; manager->GetFaceTrackerRuns().detections < 4 && std::chrono::steady_clock::now() < end; ++i) {
      const cv::Point2f centre(test::BackAndForth(i, 200.f, 240.f, 50.f), 180.f);
      cv::Mat frame = background.clone();
      test::DrawFace(frame, centre, 0.f);
      manager->ApplyFrame(frame);
      const test::FaceReading reading = test::ReadMask(frame);
      if (reading.drawn) {
        ++found;
        if (cv::norm(reading.centre - centre) < 0.2 * test::kPhotoFaceSide) ++onFace;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(manager->GetFaceTrackerRuns().detections, 4);
    EXPECT_GE(found, 3);
    EXPECT_EQ(onFace, found);
  }
}

// The window thread changes the finder back and forth while the frame thread draws.
TEST_F(NeuralFaceWorker, TheFinderChangesWhileTheFrameThreadDraws) {
  std::unique_ptr<CEffectManager> manager = Make(true);
  std::atomic<bool> stop{false};
  std::thread frames([&] {
    const cv::Mat picture = test::AstronautWorkImage(0, 0);
    while (!stop.load()) {
      cv::Mat frame = picture.clone();
      manager->ApplyFrame(frame);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (int i = 0; i < 4; ++i) {
    const FaceFinderKind kind = i % 2 == 0 ? FaceFinderKind::kClassic : FaceFinderKind::kNeural;
    EXPECT_EQ(manager->UseFaceFinder(kind, nullptr, kModelPath), kind);
    EXPECT_EQ(manager->GetFaceFinder(), kind);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  stop = true;
  frames.join();
}

// The manager (and the worker with it) may go while a detection is running, whichever of the
// finder and the background detection was chosen first.
TEST_F(NeuralFaceWorker, DestroyedWhileDetecting) {
  const cv::Mat picture = test::AstronautWorkImage(0, 0);
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<CEffectManager> manager = Make(i % 2 == 0);
    cv::Mat frame = picture.clone();
    manager->ApplyFrame(frame);
    manager.reset();
  }
}

}  // namespace
}  // namespace vidorra
