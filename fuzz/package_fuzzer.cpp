// Effect packages from anywhere: the bytes become a package file, CEffectManager::LoadEffect
// reads it and builds its effect, and two frames are drawn with it so that the effect's
// drawing runs on whatever the package asked for. The working image is a quarter of the
// program's each way: the same code runs on every input, about sixteen times as often.

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "effects/manager/EffectManager.h"
#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vidorra::fuzz::ScratchPath("package.eft");
  if (!vidorra::fuzz::WriteWhole(path, data, size)) return 0;
  constexpr int kWidth = vidorra::kWorkingWidth / 4;
  constexpr int kHeight = vidorra::kWorkingHeight / 4;
  vidorra::CEffectManager manager(kWidth, kHeight, "");
  std::string reason;
  if (manager.LoadEffect(path, -1, &reason)) {
    cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar(40, 90, 160));
    manager.ApplyFrame(frame);
    manager.ApplyFrame(frame);
  } else if (reason.empty()) {
    std::fprintf(stderr, "LoadEffect refused a package without a reason\n");
    __builtin_trap();
  }
  return 0;
}
