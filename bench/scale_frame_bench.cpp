// The frame thread's two scalings (the camera's 640 × 480 picture to the 480 × 360 working size
// and the result back for a recording), ScaleFrame beside cv::resize (INTER_LINEAR, the same
// bytes), both on the calling thread alone as in the studio.

#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "frame/ScaleFrame.h"

namespace vidorra {
namespace {

template <bool kOwn>
void BM_Scale(benchmark::State& state) {
  const cv::Size from(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const cv::Size to(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
  cv::Mat source(from, CV_8UC3);
  cv::randu(source, 0, 256);
  cv::Mat target;
  const int threads = cv::getNumThreads();
  cv::setNumThreads(0);
  for (auto _ : state) {
    if (kOwn) {
      ScaleFrame(source, target, to);
    } else {
      cv::resize(source, target, to, 0, 0, cv::INTER_LINEAR);
    }
    benchmark::DoNotOptimize(target.data);
  }
  cv::setNumThreads(threads);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480, 480, 360})->Args({480, 360, 640, 480})->Args({480, 360, 1280, 720});
}

BENCHMARK_TEMPLATE(BM_Scale, true)->Name("ScaleFrame")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Scale, false)->Name("ScaleFrame_OpenCvResize")->Apply(Sizes);

}  // namespace
}  // namespace vidorra
