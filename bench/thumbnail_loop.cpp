// vidorra_thumbnail_loop [seconds] [category...]: runs the live thumbnails' renderer as the
// program does (five refreshes a second, every thumbnail of a category page, effects drawn and
// handed over at 71 × 53, faces followed at 160 × 120) for the given time per category (20 s
// by default; all seven categories unless named), on a 640 × 480 camera picture of a face that
// moves a little from picture to picture. The packages are the shipped ones from the run
// folder. Prints, per category, the refreshes per second reached and the process CPU time as a
// share of one core (the main thread only sleeps meanwhile).
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "browser/EffectCatalogue.h"
#include "browser/LiveThumbnailRenderer.h"
#include "effects/manager/FaceTracker.h"

using namespace vidorra;

namespace {

// The face photograph on a 640 × 480 camera picture, its place swaying by a few pixels.
class MovingCamera {
 public:
  explicit MovingCamera(const cv::Mat& photo) {
    cv::Mat face;
    cv::resize(photo, face, cv::Size(420, 420), 0, 0, cv::INTER_AREA);
    m_stage = cv::Mat(480, 700, CV_8UC3, cv::Scalar(70, 80, 90));
    face.copyTo(m_stage(cv::Rect(140, 40, 420, 420)));
  }
  bool Copy(cv::Mat& target) {
    const int step = m_nStep++;
    const int dx = 30 + static_cast<int>(20 * std::sin(step * 0.3));
    m_stage(cv::Rect(dx, 0, 640, 480)).copyTo(target);
    return true;
  }

 private:
  cv::Mat m_stage;
  std::atomic<int> m_nStep{0};
};

std::vector<std::string> Packages(const std::string& runDir, const std::string& category) {
  const CEffectCatalogue catalogue(runDir + "/EffectsBmps/", runDir + "/Effects/");
  std::vector<std::string> packages;
  for (const std::string& thumbnail : catalogue.ListThumbnails(category)) {
    packages.push_back(catalogue.PackageOf(thumbnail));
  }
  return packages;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::vector<std::string> categories;
  for (int i = 2; i < argc; ++i) categories.emplace_back(argv[i]);
  if (categories.empty()) categories.assign(kEffectCategories.begin(), kEffectCategories.end());

  const cv::Mat photo = cv::imread(std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
  if (photo.empty()) {
    std::fprintf(stderr, "cannot read the test photograph\n");
    return 1;
  }
  MovingCamera camera(photo);
  LiveThumbnailOptions options;
  options.cascadePath = std::string(VIDORRA_RUN_DIR) + "/" + kFaceCascadeName;
  CLiveThumbnailRenderer renderer([&](cv::Mat& target) { return camera.Copy(target); }, options);

  std::printf("%-12s %6s %14s %12s\n", "category", "cells", "refreshes/s", "CPU % core");
  for (const std::string& category : categories) {
    const std::vector<std::string> packages = Packages(VIDORRA_RUN_DIR, category);
    if (packages.empty()) {
      std::fprintf(stderr, "no packages in %s/Effects/%s (build vidorra_effect_library)\n", VIDORRA_RUN_DIR,
                   category.c_str());
      return 1;
    }
    renderer.SetCells(packages, cv::Size(71, 53));
    // The page's packages are read and its first faces searched before the clock starts.
    const uint64_t warm = renderer.RefreshCount();
    while (renderer.RefreshCount() < warm + 3) renderer.WaitForRefreshAfter(renderer.RefreshCount(), 5000);
    renderer.TakeThumbnails();

    const uint64_t refreshesStart = renderer.RefreshCount();
    const std::clock_t cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    for (int s = 0; s < seconds; ++s) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      renderer.TakeThumbnails();  // what the window takes, so the outbox never grows
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const uint64_t refreshes = renderer.RefreshCount() - refreshesStart;
    std::printf("%-12s %6zu %14.2f %12.2f\n", category.c_str(), packages.size(), refreshes / wall,
                100.0 * cpu / wall);
    std::fflush(stdout);
  }
  return 0;
}
