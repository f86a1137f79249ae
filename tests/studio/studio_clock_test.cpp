// The studio's clock runs the ticks its callback asks for: the ones in between are slept
// through (the studio wakes once per frame while nothing needs the fine ticks).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "studio/StudioClock.h"

namespace vidorra {
namespace {

// Runs a clock for a while with the callback's answer step ticks ahead; the ticks it ran.
std::vector<uint64_t> TicksRun(uint64_t step) {
  std::mutex mutex;
  std::vector<uint64_t> ticks;
  CStudioClock clock([&](uint64_t tick) {
    std::lock_guard<std::mutex> lock(mutex);
    ticks.push_back(tick);
    return tick + step;
  });
  clock.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  clock.Stop();
  return ticks;
}

TEST(StudioClock, RunsOnlyTheTicksAskedFor) {
  for (const uint64_t step : {uint64_t{1}, uint64_t{5}}) {
    SCOPED_TRACE(step);
    const std::vector<uint64_t> ticks = TicksRun(step);
    ASSERT_GE(ticks.size(), 3u);
    // A late tick may skip more, never fewer.
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i], ticks[i - 1] + step);
    // Slept through: at most one run per step over the 40 ticks of the time.
    EXPECT_LE(ticks.size(), 40 / step + 2);
  }
}

TEST(StudioClock, CurrentTickCountsTheTimeAlsoWhileAsleep) {
  CStudioClock clock([](uint64_t tick) { return tick + 1000; });
  EXPECT_EQ(clock.CurrentTick(), 0u);
  clock.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(clock.CurrentTick(), 10u);
  clock.Stop();
}

}  // namespace
}  // namespace vidorra
