// One face detection and one tracking step on the 480 × 360 working image of the astronaut
// picture (scaled to 360 × 360 and centred on black).

#include "effects/manager/FaceTracker.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>

namespace {

using vidorra::CFaceTracker;

constexpr int kWidth = 480;
constexpr int kHeight = 360;

cv::Mat WorkImage() {
  const cv::Mat picture =
      cv::imread(std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
  cv::Mat work(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  if (picture.empty()) return work;
  cv::resize(picture, work(cv::Rect((kWidth - kHeight) / 2, 0, kHeight, kHeight)),
             cv::Size(kHeight, kHeight), 0, 0, cv::INTER_LINEAR);
  return work;
}

bool Prepare(CFaceTracker& tracker, benchmark::State& state) {
  if (!tracker.LoadCascade(vidorra::kFaceCascadeName)) {
    state.SkipWithError("face cascade not found");
    return false;
  }
  return true;
}

void BM_DetectFace(benchmark::State& state) {
  const cv::Mat frame = WorkImage();
  CFaceTracker tracker(kWidth, kHeight);
  if (!Prepare(tracker, state)) return;
  for (auto _ : state) {
    tracker.SetFaceRect(cv::Rect());
    benchmark::DoNotOptimize(tracker.DetectFace(frame));
  }
  if (tracker.FaceRect().empty()) state.SkipWithError("no face detected");
}
BENCHMARK(BM_DetectFace)->Unit(benchmark::kMillisecond);

void BM_TrackFace(benchmark::State& state) {
  const cv::Mat frame = WorkImage();
  CFaceTracker tracker(kWidth, kHeight);
  if (!Prepare(tracker, state)) return;
  if (!tracker.DetectFace(frame)) {
    state.SkipWithError("no face detected");
    return;
  }
  const cv::Rect face = tracker.FaceRect();
  for (auto _ : state) {
    tracker.SetFaceRect(face);
    benchmark::DoNotOptimize(tracker.TrackFace(frame));
  }
}
BENCHMARK(BM_TrackFace)->Unit(benchmark::kMillisecond);

}  // namespace
