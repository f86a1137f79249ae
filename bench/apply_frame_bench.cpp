// ApplyFrame at the working size 480 × 360: an empty manager, paint only, and a typical stack
// (two animated overlays with masks, a whole-frame filter, a face-anchored effect on a
// tracked face, paint strokes and a selected overlay), plus one face detection on its own, and
// the whole frame pass from a file camera (grab and scale, ApplyFrame, preview hand-off, scale
// to the 640 × 480 output).

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "capture/CaptureSource.h"
#include "capture/FileSource.h"
#include "capture/WebcamCapture.h"
#include "effects/AnimationEffect.h"
#include "effects/FaceEffect.h"
#include "effects/FilterEffect.h"
#include "effects/Picture.h"
#include "effects/PictureConversion.h"
#include "effects/PngDecode.h"
#include "effects/manager/EffectManager.h"
#include "effects/manager/FaceTracker.h"
#include "frame/LockedImage.h"
#include "pipeline/CameraSlot.h"
#include "pipeline/FramePass.h"

namespace vidorra {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;

// The test picture (a portrait) stretched to the working size, as the frame loop would.
cv::Mat CameraFrame() {
  std::ifstream file(VIDORRA_TEST_DATA_DIR "/astronaut.png", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::unique_ptr<CPicture> picture = DecodePng(bytes.data(), bytes.size());
  cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar(60, 90, 120));
  if (picture) cv::resize(PictureToImage(*picture), frame, frame.size(), 0, 0, cv::INTER_LINEAR);
  return frame;
}

// A strip of frameCount bands of width × height with a soft round alpha.
CPicture OverlayStrip(int width, int height, int frameCount) {
  CPicture picture;
  picture.Create(width, height * frameCount, true);
  for (int y = 0; y < height * frameCount; ++y) {
    const int band = y / height;
    const int v = y % height;
    for (int x = 0; x < width; ++x) {
      picture.SetPixel(x, y, static_cast<uint8_t>(40 * band), static_cast<uint8_t>(x), static_cast<uint8_t>(v));
      const double dx = (x - width / 2.0) / (width / 2.0);
      const double dy = (v - height / 2.0) / (height / 2.0);
      const double d = dx * dx + dy * dy;
      picture.AlphaRow(y)[x] = d >= 1 ? 0 : static_cast<uint8_t>(255 * (1 - d));
    }
  }
  return picture;
}

std::unique_ptr<CEffect> Overlay(const char* name, cv::Point position) {
  auto effect = std::make_unique<CAnimationEffect>();
  const int32_t durations[] = {100, 100, 100, 100};
  effect->LoadImage(OverlayStrip(160, 120, 4), kEffectTypeAnimation, 4, 160, 120);
  effect->SetFrameDurations(durations, 4);
  effect->SetPosition(position.x, position.y);
  effect->SetName(name);
  return effect;
}

void AddTypicalStack(CEffectManager& manager, bool withFace) {
  auto filter = std::make_unique<CFilterEffect>();
  filter->SetFilter(kFilterSepia);
  filter->SetSize(kWidth, kHeight);
  filter->SetName("filter");
  auto face = std::make_unique<CFaceEffect>();
  const int32_t durations[] = {100, 100};
  face->LoadImage(OverlayStrip(120, 120, 2), kEffectTypeFace, 2, 120, 120);
  face->SetFrameDurations(durations, 2);
  face->SetAnchorMode(kAnchorDoubleSize);
  face->SetName("face");
  std::unique_ptr<CEffect> effects[] = {std::move(filter), Overlay("overlay1", {20, 200}),
                                        std::move(face), Overlay("overlay2", {300, 30})};
  for (auto& effect : effects) {
    if (withFace || effect->GetType() != kEffectTypeFace) manager.InsertEffect(effect, -1);
  }
}

// Draws a zigzag stroke over the picture through the manager, one segment per frame.
void Paint(CEffectManager& manager, cv::Mat& scratch) {
  manager.SetPaintMode(true);
  manager.SetBrushWidth(5);
  manager.PressAt(10, 10);
  for (int i = 0; i <= 8; ++i) {
    manager.MoveTo(20 + 55 * i, i % 2 == 0 ? 40 : 320);
    manager.ApplyFrame(scratch);
  }
  manager.Release();
  manager.SetPaintMode(false);
}

void RunFrames(benchmark::State& state, CEffectManager& manager, const cv::Mat& camera) {
  cv::Mat work(kHeight, kWidth, CV_8UC3);
  for (auto _ : state) {
    camera.copyTo(work);  // stands for the camera frame scaled into the working image
    benchmark::DoNotOptimize(manager.ApplyFrame(work).data);
  }
}

void BM_ApplyFrameEmpty(benchmark::State& state) {
  const cv::Mat camera = CameraFrame();
  CEffectManager manager(kWidth, kHeight, kFaceCascadeName);
  manager.SetPaintMode(false);
  RunFrames(state, manager, camera);
}
BENCHMARK(BM_ApplyFrameEmpty)->Unit(benchmark::kMicrosecond);

void BM_ApplyFramePaintOnly(benchmark::State& state) {
  cv::Mat camera = CameraFrame();
  CEffectManager manager(kWidth, kHeight, kFaceCascadeName);
  cv::Mat scratch = camera.clone();
  Paint(manager, scratch);
  RunFrames(state, manager, camera);
}
BENCHMARK(BM_ApplyFramePaintOnly)->Unit(benchmark::kMicrosecond);

// The steady state: the face was detected in the first frame and is tracked afterwards
// (detection comes back once every 1001 frames). Argument 0: the stack without the face
// effect, so without the tracker.
void BM_ApplyFrameTypicalStack(benchmark::State& state) {
  const cv::Mat camera = CameraFrame();
  CEffectManager manager(kWidth, kHeight, kFaceCascadeName);
  AddTypicalStack(manager, state.range(0) != 0);
  cv::Mat scratch = camera.clone();
  Paint(manager, scratch);
  manager.SelectEffectByName("overlay2");
  manager.SetState(kEditSelected);
  RunFrames(state, manager, camera);
}
BENCHMARK(BM_ApplyFrameTypicalStack)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The frame on which detection runs instead of tracking.
void BM_FaceDetection(benchmark::State& state) {
  const cv::Mat camera = CameraFrame();
  CFaceTracker tracker(kWidth, kHeight);
  if (!tracker.LoadCascade(kFaceCascadeName)) {
    state.SkipWithError("face cascade not found");
    return;
  }
  bool found = false;
  for (auto _ : state) {
    found = tracker.DetectFace(camera);
    benchmark::DoNotOptimize(found);
  }
  state.counters["face_found"] = found ? 1 : 0;
}
BENCHMARK(BM_FaceDetection)->Unit(benchmark::kMillisecond);

// One pass of the frame thread with the typical stack and paint, the camera being a file
// source (the test picture, 512 × 512) opened through the camera list.
void BM_FramePassFileCamera(benchmark::State& state) {
  setenv(kCameraListVariable, "bench=" VIDORRA_TEST_DATA_DIR "/astronaut.png", 1);
  const std::vector<SCaptureSourceInfo> sources = EnumerateCaptureSources();
  int index = -1;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (sources[i].strName == "bench") index = static_cast<int>(i);
  }
  auto camera = std::make_unique<CWebcamCapture>();
  if (index < 0 || !camera->Open(index)) {
    state.SkipWithError("file camera not opened");
    return;
  }
  CCameraSlot slot;
  slot.Put(std::move(camera));
  CEffectManager manager(kWidth, kHeight, kFaceCascadeName);
  AddTypicalStack(manager, true);
  cv::Mat scratch = CameraFrame();
  Paint(manager, scratch);
  CFramePass pass(cv::Size(kWidth, kHeight));
  CLockedImage preview;
  preview.Reset(cv::Size(kWidth, kHeight));
  CLockedImage output;
  output.Reset(cv::Size(640, 480));
  for (auto _ : state) {
    slot.GrabScaled(pass.CameraPicture());
    const cv::Mat& picture = pass.Draw(&manager);
    preview.WriteScaled(pass.WorkImage());
    output.WriteScaled(picture);
  }
}
BENCHMARK(BM_FramePassFileCamera)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vidorra
