// CAutoResetEvent: ticks that arrive before a wait collapse into one wake.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "frame/AutoResetEvent.h"

namespace vidorra {
namespace {

using std::chrono::milliseconds;

TEST(AutoResetEventTest, SeveralSetsBeforeAWaitWakeItOnce) {
  CAutoResetEvent event;
  EXPECT_FALSE(event.WaitFor(milliseconds(0)));
  for (int i = 0; i < 5; ++i) event.Set();
  EXPECT_TRUE(event.WaitFor(milliseconds(0)));
  EXPECT_FALSE(event.WaitFor(milliseconds(20)));
}

TEST(AutoResetEventTest, SetFromAnotherThreadWakesAWaiter) {
  CAutoResetEvent event;
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    event.Wait();
    woke = true;
  });
  event.Set();
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_FALSE(event.WaitFor(milliseconds(0)));  // the wake consumed the signal
}

}  // namespace
}  // namespace vidorra
