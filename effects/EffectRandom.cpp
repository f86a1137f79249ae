#include "effects/EffectRandom.h"

#include <cstdint>
#include <mutex>

namespace vidorra {
namespace {

// A 64-bit linear congruential generator; the top bits are well mixed, so each value takes
// 15 of them. The mutex guards the state: the window thread and the frame thread both draw.
constexpr uint64_t SeedToState(unsigned seed) { return static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ULL + 1; }

std::mutex g_randomMutex;
uint64_t g_randomState = SeedToState(1);  // unseeded runs behave as seed 1

constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kIncrement = 1442695040888963407ULL;
// Four steps at once: state · kMultiplier4 + kIncrement4.
constexpr uint64_t kMultiplier2 = kMultiplier * kMultiplier;
constexpr uint64_t kIncrement2 = kMultiplier * kIncrement + kIncrement;
constexpr uint64_t kMultiplier4 = kMultiplier2 * kMultiplier2;
constexpr uint64_t kIncrement4 = kMultiplier2 * kIncrement2 + kIncrement2;

constexpr uint64_t Step(uint64_t state) { return state * kMultiplier + kIncrement; }
constexpr int ValueOf(uint64_t state) { return static_cast<int>((state >> 48) & kEffectRandomMax); }

int NextLocked() {
  g_randomState = Step(g_randomState);
  return ValueOf(g_randomState);
}

}  // namespace

void SeedEffectRandom(unsigned seed) {
  std::lock_guard<std::mutex> lock(g_randomMutex);
  g_randomState = SeedToState(seed);
}

int EffectRandom() {
  std::lock_guard<std::mutex> lock(g_randomMutex);
  return NextLocked();
}

void EffectRandomFill(int* values, size_t count) {
  std::lock_guard<std::mutex> lock(g_randomMutex);
  size_t i = 0;
  if (count >= 8) {
    // Four interleaved chains, each four steps at a time: the same sequence, without every
    // value waiting for the multiply before it.
    uint64_t s0 = Step(g_randomState), s1 = Step(s0), s2 = Step(s1), s3 = Step(s2);
    for (; i + 4 <= count; i += 4) {
      values[i] = ValueOf(s0);
      values[i + 1] = ValueOf(s1);
      values[i + 2] = ValueOf(s2);
      values[i + 3] = ValueOf(s3);
      g_randomState = s3;
      s0 = s0 * kMultiplier4 + kIncrement4;
      s1 = s1 * kMultiplier4 + kIncrement4;
      s2 = s2 * kMultiplier4 + kIncrement4;
      s3 = s3 * kMultiplier4 + kIncrement4;
    }
  }
  for (; i < count; ++i) values[i] = NextLocked();
}

}  // namespace vidorra
