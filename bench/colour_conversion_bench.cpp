// The recording's colour conversion beside libyuv's RGB24ToI420 (B, G, R bytes in memory, like
// our frames) and libswscale's BGR24 → YUV420P on the same random picture. Neither anchor is
// bit-exact to our formula (they round and average chroma); they set the speed to reach.
#include "frame/ColourConversion.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#ifdef VIDORRA_BENCH_LIBYUV
#include <libyuv/convert.h>
#endif

#include <cstdint>
#include <random>
#include <vector>

namespace {

// One picture and room for its conversion: the source takes 3 bytes per pixel, the I420 result one
// and a half. At 176 × 144 that is 76032 and 38016 bytes.
struct Buffers {
  int width;
  int height;
  std::vector<uint8_t> source;
  std::vector<uint8_t> destination;
};

// Takes width and height from the benchmark's two arguments. The cast to size_t comes first, so
// the products are not computed in int.
Buffers MakeBuffers(const benchmark::State& state) {
  Buffers b{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), {}, {}};
  b.source.resize(static_cast<size_t>(b.width) * b.height * 3);
  // The fixed seed gives every benchmark of one size the same bytes, so their times can be
  // compared.
  std::mt19937 random(1);
  for (uint8_t& byte : b.source) byte = static_cast<uint8_t>(random());
  b.destination.resize(static_cast<size_t>(b.width) * b.height * 3 / 2);
  return b;
}

// Counts source bytes only, 921600 per iteration at 640 × 480, so the reported rates share one
// basis across the converters.
void Finish(benchmark::State& state, const Buffers& b) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.source.size()));
}

// The converter is a template argument, so one timed loop serves every function with this
// signature and no function pointer is passed at run time.
template <void (*Convert)(const uint8_t*, uint8_t*, int, int)>
void BM_ConvertToI420(benchmark::State& state) {
  Buffers b = MakeBuffers(state);
  for (auto _ : state) {
    Convert(b.source.data(), b.destination.data(), b.width, b.height);
    // Together these two make the compiler treat the result as read, so it cannot drop the
    // conversion's writes.
    benchmark::DoNotOptimize(b.destination.data());
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

// The portable kernel that machines without AVX2 run.
void BM_ConvertBgrToI420Plain(benchmark::State& state) {
  Buffers b = MakeBuffers(state);
  for (auto _ : state) {
    vidorra::ConvertToI420With(vidorra::ConversionKernel::kPlain, vidorra::SourceLayout::kBgr, b.source.data(),
                               b.destination.data(), b.width, b.height);
    benchmark::DoNotOptimize(b.destination.data());
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

#ifdef VIDORRA_BENCH_LIBYUV
// The three planes lie one after another in the destination: at 176 × 144, U starts at byte 25344,
// V at 31680, and V ends at 38016. Halving the width and quartering the area needs even
// dimensions, which all the sizes below have.
void BM_LibyuvRgb24ToI420(benchmark::State& state) {
  Buffers b = MakeBuffers(state);
  const int w = b.width, h = b.height;
  uint8_t* y = b.destination.data();
  uint8_t* u = y + w * h;
  uint8_t* v = u + w * h / 4;
  for (auto _ : state) {
    libyuv::RGB24ToI420(b.source.data(), w * 3, y, w, u, w / 2, v, w / 2, w, h);
    benchmark::DoNotOptimize(b.destination.data());
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}
#endif

void BM_SwscaleBgr24ToYuv420p(benchmark::State& state) {
  Buffers b = MakeBuffers(state);
  const int w = b.width, h = b.height;
  // Made once outside the loop, so its set-up is not timed. Source and target sizes are equal,
  // which leaves the format conversion without any scaling.
  SwsContext* context =
      sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
  if (context == nullptr) {
    state.SkipWithError("no swscale context");
    return;
  }
  const uint8_t* const sourcePlanes[] = {b.source.data()};
  const int sourceStrides[] = {w * 3};
  uint8_t* const planes[] = {b.destination.data(), b.destination.data() + w * h,
                             b.destination.data() + w * h + w * h / 4};
  const int strides[] = {w, w / 2, w / 2};
  for (auto _ : state) {
    // Row 0 and height h hand over the whole picture as a single slice.
    sws_scale(context, sourcePlanes, sourceStrides, 0, h, planes, strides);
    benchmark::DoNotOptimize(b.destination.data());
    benchmark::ClobberMemory();
  }
  sws_freeContext(context);
  Finish(state, b);
}

// Begins without an arrow because each use supplies it, as in BENCHMARK(...)->SIZES.
#define SIZES Args({176, 144})->Args({320, 240})->Args({640, 480})->Args({1280, 720})
BENCHMARK(BM_ConvertToI420<vidorra::ConvertBgrToI420>)->SIZES;
BENCHMARK(BM_ConvertBgrToI420Plain)->SIZES;
#ifdef VIDORRA_BENCH_LIBYUV
BENCHMARK(BM_LibyuvRgb24ToI420)->SIZES;
#endif
BENCHMARK(BM_SwscaleBgr24ToYuv420p)->SIZES;
// The other source layouts run at one size only, to be set beside the BGR result at 640 × 480.
BENCHMARK(BM_ConvertToI420<vidorra::ConvertRgbToI420>)->Args({640, 480});
BENCHMARK(BM_ConvertToI420<vidorra::ConvertPlanarRgbToI420>)->Args({640, 480});
BENCHMARK(BM_ConvertToI420<vidorra::ConvertPlanarBgrToI420>)->Args({640, 480});
#undef SIZES

}  // namespace
