#include "frame/ScaleFrame.h"

#include <immintrin.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vidorra {
namespace {

// Bilinear scaling of B G R pictures with OpenCV's own fixed-point arithmetic (INTER_LINEAR on
// 8-bit pictures): weights of 2048 in all, rounded from float; each row's pairs summed into
// integers; two rows blended by v = ((((A >> 4) * b0) >> 16) + (((B >> 4) * b1) >> 16) + 2) >> 2.
// The result is byte for byte what cv::resize gives (the tests compare them); it is faster for
// the program's sizes because one 16-byte window and one shuffle feed eight output bytes, and it
// runs on the calling thread alone. Pictures shrunk by more than about one and a half have
// windows wider than 16 bytes: those go to cv::resize.
constexpr int kWeightOne = 2048;
constexpr int kGroup = 8;    // output bytes per window
constexpr int kWindow = 16;  // bytes of source per window

// One width's plan: per output byte its first source byte and two weights (the second source
// byte is the next pixel's, or the same byte with weight 0 at the right edge); per group of
// eight output bytes the window they all lie in and the shuffle that pairs them; -1: the group
// is summed one byte at a time (its window would reach past the row or be too narrow).
struct LinearPlan {
  int sourceWidth = 0;
  int targetWidth = 0;
  std::vector<int> first;
  std::vector<int> second;
  std::vector<int16_t> weights;  // two per output byte
  std::vector<int> windows;
  std::vector<uint8_t> shuffles;  // sixteen per group
  int scalarGroups = 0;
};

LinearPlan MakePlan(int sourceWidth, int targetWidth) {
  LinearPlan plan;
  plan.sourceWidth = sourceWidth;
  plan.targetWidth = targetWidth;
  const int bytes = targetWidth * 3;
  plan.first.resize(static_cast<size_t>(bytes));
  plan.second.resize(static_cast<size_t>(bytes));
  plan.weights.resize(static_cast<size_t>(bytes) * 2);
  const double scale = 1.0 / (static_cast<double>(targetWidth) / sourceWidth);
  for (int dx = 0; dx < targetWidth; ++dx) {
    float fx = static_cast<float>((dx + 0.5) * scale - 0.5);
    int sx = cvFloor(fx);
    fx -= static_cast<float>(sx);
    if (sx < 0) {
      fx = 0.f;
      sx = 0;
    }
    const bool edge = sx >= sourceWidth - 1;  // the last pixel counts whole
    if (edge) sx = sourceWidth - 1;
    const int16_t a0 = edge ? kWeightOne : cv::saturate_cast<int16_t>((1.f - fx) * kWeightOne);
    const int16_t a1 = edge ? 0 : cv::saturate_cast<int16_t>(fx * kWeightOne);
    for (int c = 0; c < 3; ++c) {
      const size_t i = static_cast<size_t>(dx) * 3 + static_cast<size_t>(c);
      plan.first[i] = sx * 3 + c;
      plan.second[i] = edge ? sx * 3 + c : sx * 3 + c + 3;
      plan.weights[2 * i] = a0;
      plan.weights[2 * i + 1] = a1;
    }
  }
  const int groups = bytes / kGroup;
  plan.windows.assign(static_cast<size_t>(groups), -1);
  plan.shuffles.assign(static_cast<size_t>(groups) * kWindow, 0);
  for (int g = 0; g < groups; ++g) {
    const auto begin = plan.first.begin() + g * kGroup;
    const int base = *std::min_element(begin, begin + kGroup);
    const int last = *std::max_element(plan.second.begin() + g * kGroup, plan.second.begin() + (g + 1) * kGroup);
    if (last - base >= kWindow || base + kWindow > sourceWidth * 3) {
      ++plan.scalarGroups;
      continue;
    }
    plan.windows[static_cast<size_t>(g)] = base;
    for (int k = 0; k < kGroup; ++k) {
      const size_t i = static_cast<size_t>(g * kGroup + k);
      plan.shuffles[static_cast<size_t>(g) * kWindow + 2 * static_cast<size_t>(k)] =
          static_cast<uint8_t>(plan.first[i] - base);
      plan.shuffles[static_cast<size_t>(g) * kWindow + 2 * static_cast<size_t>(k) + 1] =
          static_cast<uint8_t>(plan.second[i] - base);
    }
  }
  plan.scalarGroups += bytes % kGroup != 0 ? 1 : 0;
  return plan;
}

// Worth it when nearly every group has its window: the program's 4:3 sizes leave one or two.
bool IsWorthIt(const LinearPlan& plan) {
  return plan.scalarGroups <= 4 + static_cast<int>(plan.windows.size()) / 16;
}

inline int SumPair(const LinearPlan& plan, const uint8_t* row, size_t i) {
  return row[plan.first[i]] * plan.weights[2 * i] + row[plan.second[i]] * plan.weights[2 * i + 1];
}

__attribute__((target("avx2"))) void SumRow(const LinearPlan& plan, const uint8_t* row, int* sums) {
  const size_t bytes = static_cast<size_t>(plan.targetWidth) * 3;
  const size_t groups = plan.windows.size();
  for (size_t g = 0; g < groups; ++g) {
    const int base = plan.windows[g];
    if (base < 0) {
      for (size_t i = g * kGroup; i < (g + 1) * kGroup; ++i) sums[i] = SumPair(plan, row, i);
      continue;
    }
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base));
    const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&plan.shuffles[g * kWindow]));
    const __m256i pairs = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(window, order));
    const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&plan.weights[g * kGroup * 2]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + g * kGroup), _mm256_madd_epi16(pairs, weights));
  }
  for (size_t i = groups * kGroup; i < bytes; ++i) sums[i] = SumPair(plan, row, i);
}

__attribute__((target("avx2"))) inline __m256i HighHalves(const int* sums) {
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums)), 4),
                            _mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 8)), 4));
}

__attribute__((target("avx2"))) void BlendRows(const int* upper, const int* lower, int16_t b0, int16_t b1,
                                               uint8_t* out, int bytes) {
  const __m256i w0 = _mm256_set1_epi16(b0);
  const __m256i w1 = _mm256_set1_epi16(b1);
  const __m256i two = _mm256_set1_epi16(2);
  int x = 0;
  for (; x + 16 <= bytes; x += 16) {
    __m256i v = _mm256_add_epi16(_mm256_mulhi_epi16(HighHalves(upper + x), w0),
                                 _mm256_mulhi_epi16(HighHalves(lower + x), w1));
    v = _mm256_permute4x64_epi64(_mm256_srai_epi16(_mm256_add_epi16(v, two), 2), 0xD8);  // packs mixed the lanes
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
  }
  for (; x < bytes; ++x) {
    const int v = ((((upper[x] >> 4) * b0) >> 16) + (((lower[x] >> 4) * b1) >> 16) + 2) >> 2;
    out[x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
}

// The calling thread's plans and row sums. Each thread scales a few fixed sizes (the frame
// thread two: the camera's picture down, the result back up).
struct ScaleScratch {
  std::vector<LinearPlan> plans;  // the most recently used last
  std::vector<int> upper;
  std::vector<int> lower;

  const LinearPlan& PlanFor(int sourceWidth, int targetWidth) {
    constexpr size_t kKept = 4;
    auto found = std::find_if(plans.begin(), plans.end(), [&](const LinearPlan& plan) {
      return plan.sourceWidth == sourceWidth && plan.targetWidth == targetWidth;
    });
    if (found == plans.end()) {
      if (plans.size() == kKept) plans.erase(plans.begin());
      plans.push_back(MakePlan(sourceWidth, targetWidth));
    } else if (found != plans.end() - 1) {
      std::rotate(found, found + 1, plans.end());
    }
    return plans.back();
  }
};

void ScaleLinear(const cv::Mat& source, cv::Mat& target, cv::Size size, const LinearPlan& plan,
                 ScaleScratch& scratch) {
  const int bytes = size.width * 3;
  scratch.upper.resize(static_cast<size_t>(bytes));
  scratch.lower.resize(static_cast<size_t>(bytes));
  target.create(size, CV_8UC3);
  const int sourceHeight = source.rows;
  const double scale = 1.0 / (static_cast<double>(size.height) / sourceHeight);
  int upperRow = -1;
  int lowerRow = -1;
  for (int dy = 0; dy < size.height; ++dy) {
    float fy = static_cast<float>((dy + 0.5) * scale - 0.5);
    const int sy = cvFloor(fy);
    fy -= static_cast<float>(sy);
    const int16_t b0 = cv::saturate_cast<int16_t>((1.f - fy) * kWeightOne);
    const int16_t b1 = cv::saturate_cast<int16_t>(fy * kWeightOne);
    const int y0 = std::clamp(sy, 0, sourceHeight - 1);
    const int y1 = std::clamp(sy + 1, 0, sourceHeight - 1);
    if (upperRow != y0) {
      if (lowerRow == y0) {
        std::swap(scratch.upper, scratch.lower);
        std::swap(upperRow, lowerRow);
      } else {
        SumRow(plan, source.ptr<uint8_t>(y0), scratch.upper.data());
        upperRow = y0;
      }
    }
    if (lowerRow != y1) {
      SumRow(plan, source.ptr<uint8_t>(y1), scratch.lower.data());
      lowerRow = y1;
    }
    BlendRows(scratch.upper.data(), scratch.lower.data(), b0, b1, target.ptr<uint8_t>(dy), bytes);
  }
}

}  // namespace

void ScaleFrame(const cv::Mat& source, cv::Mat& target, cv::Size size) {
  if (source.size() == size) {
    source.copyTo(target);
    return;
  }
  static const bool avx2 = __builtin_cpu_supports("avx2");
  const bool own = avx2 && source.type() == CV_8UC3 && !source.empty() && size.width > 0 && size.height > 0 &&
                   source.data != target.data;
  if (own) {
    thread_local ScaleScratch scratch;
    const LinearPlan& plan = scratch.PlanFor(source.cols, size.width);
    if (IsWorthIt(plan)) {
      ScaleLinear(source, target, size, plan, scratch);
      return;
    }
  }
  cv::resize(source, target, size, 0, 0, cv::INTER_LINEAR);
}

}  // namespace vidorra
