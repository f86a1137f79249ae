// The face finders on the 480 × 360 working image of the astronaut picture (scaled to
// 360 × 360 and centred on black): one detection and one tracking step of the classic finder
// (Haar cascade, CamShift) and of the neural one (detection network, Lucas-Kanade step); and the
// frame pass of the live loop with a face effect on a moving face at 20 frames a second, as a
// share of one core (process CPU time over wall time, the detection worker included).

#include "effects/manager/FaceTracker.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effects/EffectClock.h"
#include "effects/manager/EffectManager.h"
#include "effects/manager/NeuralFaceDetector.h"
#include "effects/manager/NeuralFaceTracker.h"
#include "pipeline/FramePass.h"
#include "tests/effects/EffectTestSupport.h"
#include "tests/effects/FaceClips.h"

namespace {

using vidorra::CFaceTracker;
using vidorra::CNeuralFaceDetector;
using vidorra::CNeuralFaceTracker;
using vidorra::FaceDetection;

constexpr int kWidth = 480;
constexpr int kHeight = 360;

cv::Mat WorkImage(int shift = 0) {
  const cv::Mat picture =
      cv::imread(std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
  cv::Mat work(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  if (picture.empty()) return work;
  cv::resize(picture, work(cv::Rect((kWidth - kHeight) / 2 + shift, 0, kHeight, kHeight)),
             cv::Size(kHeight, kHeight), 0, 0, cv::INTER_LINEAR);
  return work;
}

std::string RunFile(const char* name) { return std::string(VIDORRA_RUN_DIR) + "/" + name; }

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

void BM_NeuralDetectFace(benchmark::State& state) {
  const cv::Mat frame = WorkImage();
  CNeuralFaceDetector detector;
  if (!detector.Load(RunFile(vidorra::kFaceModelName))) {
    state.SkipWithError("face model not found (scripts/setup-deps.sh)");
    return;
  }
  size_t faces = 0;
  for (auto _ : state) faces = detector.Detect(frame).size();
  if (faces != 1) state.SkipWithError("no face detected");
}
BENCHMARK(BM_NeuralDetectFace)->Unit(benchmark::kMillisecond);

// A detector that answers at once with the faces found once before: what is left of Step is
// the tracking (gray picture, pyramid, Lucas-Kanade both ways, the motion fit, the smoothing).
class CCachedDetector final : public vidorra::IFaceDetector {
 public:
  explicit CCachedDetector(std::vector<FaceDetection> faces) : m_faces(std::move(faces)) {}
  std::vector<FaceDetection> Detect(const cv::Mat&) override { return m_faces; }

 private:
  std::vector<FaceDetection> m_faces;
};

void BM_NeuralTrackStep(benchmark::State& state) {
  const cv::Mat frames[] = {WorkImage(0), WorkImage(3)};
  CNeuralFaceDetector detector;
  if (!detector.Load(RunFile(vidorra::kFaceModelName))) {
    state.SkipWithError("face model not found (scripts/setup-deps.sh)");
    return;
  }
  vidorra::CManualClock clock(0);
  CNeuralFaceTracker tracker(kWidth, kHeight, clock);
  tracker.SetDetector(std::make_unique<CCachedDetector>(detector.Detect(frames[0])));
  clock.AdvanceMs(50);
  tracker.Step(frames[0]);  // the first detection
  size_t i = 0;
  for (auto _ : state) {
    clock.AdvanceMs(50);
    benchmark::DoNotOptimize(tracker.Step(frames[++i % 2]));
  }
  if (tracker.TrackingRuns() == 0) state.SkipWithError("no face followed");
}
BENCHMARK(BM_NeuralTrackStep)->Unit(benchmark::kMillisecond);

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The live loop's frame pass at 20 frames a second over a 640 × 480 camera picture of a face
// moving at 60 px/s (working pixels) back and forth, with the flat test mask on the face and
// detection on the worker, as the program runs it. Reports the process's CPU time as a share
// of one core; the argument picks the finder (0 classic, 1 neural) or, with 2, no face effect.
void BM_LiveLoopWithMovingFace(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  std::vector<cv::Mat> camera;
  for (int i = 0; i < 40; ++i) {
    cv::Mat work = vidorra::test::ClipBackground();
    vidorra::test::DrawFace(work, cv::Point2f(vidorra::test::BackAndForth(i, 170.f, 290.f, 60.f), 180.f), 0.f);
    cv::Mat picture;
    cv::resize(work, picture, cv::Size(640, 480), 0, 0, cv::INTER_LINEAR);
    camera.push_back(picture);
  }
  vidorra::test::CTempFolder folder;
  const std::string mask = folder.File("mask.eft");
  vidorra::test::WriteTestMask(mask);
  vidorra::CEffectManager manager(kWidth, kHeight, vidorra::kFaceCascadeName);
  manager.SetPaintMode(false);
  if (mode == 1 && manager.UseFaceFinder(vidorra::FaceFinderKind::kNeural, nullptr,
                                         RunFile(vidorra::kFaceModelName)) != vidorra::FaceFinderKind::kNeural) {
    state.SkipWithError("face model not found (scripts/setup-deps.sh)");
    return;
  }
  if (!manager.DetectFacesInBackground()) {
    state.SkipWithError("no detector for the worker");
    return;
  }
  if (mode != 2) manager.LoadEffect(mask);
  vidorra::CFramePass pass(manager.GetWorkingSize());
  cv::Mat output;
  constexpr int kFrames = 80;  // 4 s
  double share = 0.0;
  for (auto _ : state) {
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      pass.Run(camera[static_cast<size_t>(i) % camera.size()], &manager, output);
      std::this_thread::sleep_until(start + std::chrono::milliseconds(50 * (i + 1)));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    share = 100.0 * (CpuSeconds() - cpuStart) / wall;
  }
  state.counters["cpu_percent_of_a_core"] = share;
  state.counters["detections"] = manager.GetFaceTrackerRuns().detections;
}
BENCHMARK(BM_LiveLoopWithMovingFace)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
