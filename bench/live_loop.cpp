// vidorra_live_loop [seconds] [--inline-detection] [--no-effect] [--record FOLDER] [--share]:
// runs the studio, as the program runs it without its window, for the given time (30 s by
// default) on a 640 × 480 picture camera that shows no face, with a face-anchored effect in
// the list (so detection is asked for on every due frame; --no-effect leaves the list empty).
// With --record, the output is also recorded into FOLDER (sound from the default device when
// one answers); with --share the picture is offered as a camera. Prints the passes per second
// reached and the process CPU time as a share of one core.
#include <sys/resource.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capture/FileSource.h"
#include "effects/FaceEffect.h"
#include "effects/Picture.h"
#include "effects/manager/EffectManager.h"
#include "settings/Settings.h"
#include "studio/Studio.h"
#include "studio/StudioEvents.h"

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

// The studio's news: the camera's answer is waited for; failures are printed.
class Events final : public IStudioEvents {
 public:
  bool WaitForCamera() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_answered.wait(lock, [this] { return m_nAnswer != 0; });
    return m_nAnswer > 0;
  }
  void OnCameraOpened(int, cv::Size) override { Answer(1); }
  void OnCameraOpenFailed(int, std::string message) override {
    std::fprintf(stderr, "camera: %s\n", message.c_str());
    Answer(-1);
  }
  void OnCameraLost(std::string reason) override { std::fprintf(stderr, "camera lost: %s\n", reason.c_str()); }
  void OnEffectFinished(std::string) override {}
  void OnEffectSelectionChanged() override {}
  void OnRecordingFailed(std::string reason) override { std::fprintf(stderr, "recording failed: %s\n", reason.c_str()); }
  void OnPicturesRepeated() override {}
  void OnSoundProblem(std::string problem) override { std::fprintf(stderr, "sound: %s\n", problem.c_str()); }
  void OnSharingChanged(bool, std::string) override {}

 private:
  void Answer(int answer) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_nAnswer = answer;
    }
    m_answered.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_answered;
  int m_nAnswer = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int seconds = 30;
  bool inlineDetection = false;
  std::string recordFolder;
  bool withEffect = true;
  bool share = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--inline-detection") == 0) {
      inlineDetection = true;
    } else if (std::strcmp(argv[i], "--no-effect") == 0) {
      withEffect = false;
    } else if (std::strcmp(argv[i], "--share") == 0) {
      share = true;
    } else if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc) {
      recordFolder = argv[++i];
    } else {
      seconds = std::max(1, std::atoi(argv[i]));
    }
  }
  // A folder of its own for the settings (sharing on or off) and the camera picture: a 640 × 480
  // colour gradient without a face.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vidorra_live_loop_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  WriteVirtualCamera(folder.string(), share);
  const std::string picturePath = (folder / "camera.png").string();
  cv::Mat picture(480, 640, CV_8UC3);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) picture.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 255 / 640, y * 255 / 480, 128);
  cv::imwrite(picturePath, picture);
  setenv(kCameraListVariable, ("live=" + picturePath).c_str(), 1);

  Events events;
  StudioOptions options;
  options.exeDir = folder.string();
  options.detectFacesInBackground = !inlineDetection;
  CStudio studio(options, events);
  int index = -1;
  for (const SWebcamEntry& entry : studio.ListCameras()) {
    if (entry.strName == "live") index = entry.nDeviceIndex;
  }
  studio.Start();
  studio.OpenCamera(index);
  if (index < 0 || !events.WaitForCamera()) {
    std::fprintf(stderr, "file camera not opened\n");
    return 1;
  }
  studio.StartSharing();
  if (withEffect) {
    std::unique_ptr<CEffect> face = FaceEffect();
    studio.GetEffectManager().InsertEffect(face, -1);
  }
  if (!recordFolder.empty()) {
    std::string error;
    if (!studio.Record(recordFolder, std::time(nullptr), &error)) {
      std::fprintf(stderr, "cannot record: %s\n", error.c_str());
      return 1;
    }
  }

  const double cpuStart = CpuSeconds();
  const uint64_t passesStart = studio.GetFramePassCount();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuStart;
  const uint64_t passes = studio.GetFramePassCount() - passesStart;
  const bool sound = studio.GetRecording().HasSound();
  const RecordingResult recorded = studio.StopRecording();
  const FaceTrackerRuns runs = studio.GetEffectManager().GetFaceTrackerRuns();
  studio.Shutdown(std::chrono::seconds(10));
  std::printf("%s detection, %d s%s%s: %.1f passes/s, %d detections, CPU %.1f %% of one core\n",
              inlineDetection ? "inline" : "background", seconds,
              recorded.path.empty() ? "" : (", recording" + std::string(sound ? " with sound" : "")).c_str(),
              share ? ", shared" : "", passes / wall, runs.detections, 100.0 * cpu / wall);
  if (!recorded.path.empty()) std::printf("recorded %s (%s)\n", recorded.path.c_str(), recorded.duration.c_str());
  std::filesystem::remove_all(folder);
  return 0;
}
