// vidorra_live_loop [seconds] [--inline-detection] [--no-effect] [--record FOLDER]: runs the
// real frame thread at 20 passes a second for the given time (30 by default) on a file camera
// that shows no face, with a face-anchored effect in the list (so detection is asked for on
// every due frame; --no-effect leaves the list empty) and the picture scaled to a 640 × 480
// output, as the program does. With --record, the output is also recorded into FOLDER as the
// program records it (the encoder thread paced every 10 ms; sound from the default device when
// one answers). Prints the passes per second reached and the process CPU time as a share of
// one core.
#include <sys/resource.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "capture/CaptureSource.h"
#include "capture/FileSource.h"
#include "capture/WebcamCapture.h"
#include "effects/FaceEffect.h"
#include "effects/Picture.h"
#include "effects/manager/EffectManager.h"
#include "effects/manager/FaceTracker.h"
#include "pipeline/AutoResetEvent.h"
#include "pipeline/CameraSlot.h"
#include "pipeline/FrameThread.h"
#include "pipeline/LockedImage.h"
#include "recording/Recording.h"

using namespace vidorra;

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::unique_ptr<CEffect> FaceEffect() {
  CPicture strip;
  strip.Create(64, 128, true);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 64; ++x) {
      strip.SetPixel(x, y, 200, static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 2));
      strip.AlphaRow(y)[x] = 180;
    }
  auto face = std::make_unique<CFaceEffect>();
  const int32_t durations[] = {100, 100};
  face->LoadImage(strip, kEffectTypeFace, 2, 64, 64);
  face->SetFrameDurations(durations, 2);
  face->SetName("face");
  return face;
}

class FailurePrinter : public IRecordingEvents {
 public:
  void OnRecordingFailed(std::string reason) override { std::fprintf(stderr, "recording failed: %s\n", reason.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
  int seconds = 30;
  bool inlineDetection = false;
  std::string recordFolder;
  bool withEffect = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--inline-detection") == 0) {
      inlineDetection = true;
    } else if (std::strcmp(argv[i], "--no-effect") == 0) {
      withEffect = false;
    } else if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc) {
      recordFolder = argv[++i];
    } else {
      seconds = std::max(1, std::atoi(argv[i]));
    }
  }
  // A 640 × 480 picture without a face: a colour gradient.
  const std::string picturePath = "/tmp/vidorra_live_loop_" + std::to_string(getpid()) + ".png";
  cv::Mat picture(480, 640, CV_8UC3);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) picture.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 255 / 640, y * 255 / 480, 128);
  cv::imwrite(picturePath, picture);
  setenv(kCameraListVariable, ("live=" + picturePath).c_str(), 1);
  int index = -1;
  const auto sources = EnumerateCaptureSources();
  for (size_t i = 0; i < sources.size(); ++i) {
    if (sources[i].strName == "live") index = static_cast<int>(i);
  }
  auto camera = std::make_unique<CWebcamCapture>();
  if (index < 0 || !camera->Open(index)) {
    std::fprintf(stderr, "file camera not opened\n");
    return 1;
  }
  CCameraSlot slot;
  slot.Put(std::move(camera));
  CEffectManager manager(kWorkingWidth, kWorkingHeight, kFaceCascadeName);
  manager.SetPaintMode(false);
  if (!inlineDetection && !manager.DetectFacesInBackground()) {
    std::fprintf(stderr, "no face cascade\n");
    return 1;
  }
  if (withEffect) {
    std::unique_ptr<CEffect> face = FaceEffect();
    manager.InsertEffect(face, -1);
  }
  CAutoResetEvent frameEvent;
  CLockedImage output;
  output.Reset(cv::Size(640, 480));
  CFrameThread thread(FrameThreadParts{&frameEvent, &slot, &manager, nullptr, &output});
  thread.Start();

  CAutoResetEvent paceEvent;
  FailurePrinter failures;
  RecordingParts parts;
  parts.paceEvent = &paceEvent;
  parts.output = &output;
  parts.events = &failures;
  CRecording recording(parts);
  if (!recordFolder.empty()) {
    std::string error;
    if (!recording.Record(recordFolder, cv::Size(640, 480), std::time(nullptr), &error)) {
      std::fprintf(stderr, "cannot record: %s\n", error.c_str());
      return 1;
    }
  }

  const double cpuStart = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (int tick = 0; tick < seconds * 100; ++tick) {  // 10 ms ticks: the pace, every fifth a frame
    std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (tick + 1)));
    if (recording.IsRecording()) {
      paceEvent.Set();
      if (tick % 100 == 99) recording.OnClockTick();  // the window's one-second clock
    }
    if (tick % 5 == 4) frameEvent.Set();
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuStart;
  const RecordingResult recorded = recording.Stop();
  const uint64_t passes = thread.GetPassCount();
  thread.RequestStop();
  thread.WaitDone(std::chrono::seconds(10));
  const FaceTrackerRuns runs = manager.GetFaceTrackerRuns();
  std::printf("%s detection, %d s%s: %.1f passes/s, %d detections, CPU %.1f %% of one core\n",
              inlineDetection ? "inline" : "background", seconds,
              recorded.path.empty() ? "" : (", recording" + std::string(recording.HasSound() ? " with sound" : "")).c_str(),
              passes / wall, runs.detections, 100.0 * cpu / wall);
  if (!recorded.path.empty()) std::printf("recorded %s (%s)\n", recorded.path.c_str(), recorded.duration.c_str());
  std::remove(picturePath.c_str());
  return 0;
}
