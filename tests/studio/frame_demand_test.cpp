// The studio's frame passes follow who looks: none while the preview is not seen and nothing
// is recorded or shared, again as soon as the preview is shown or a recording runs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

#include "recording/WaveSoundDevice.h"
#include "studio/Studio.h"
#include "tests/recording/FakeAlsa.h"
#include "tests/studio/CountingEvents.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {
namespace {

// Waits (10 s at most) until the studio has run more passes than count.
bool PassesBeyond(const CStudio& studio, uint64_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (studio.GetFramePassCount() <= count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(FrameDemand, NoPassesWhileNobodyLooksAndAgainForThePreviewOrARecording) {
  CTempFolder folder;
  CFakeAlsaCalls alsa;
  CountingEvents events;
  StudioOptions options;
  options.exeDir = folder.Path();
  options.makeSoundDevice = [&alsa] { return std::make_unique<CWaveSoundDevice>(kSoundBufferDurationMs, &alsa); };
  CStudio studio(options, events);
  studio.Start();  // nothing shared: StartSharing is not called
  ASSERT_TRUE(PassesBeyond(studio, 2)) << "passes run while the preview is shown";

  studio.SetPreviewShown(false);
  // A pass already asked for may still run; after that, none for ten frame periods.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const uint64_t hidden = studio.GetFramePassCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(studio.GetFramePassCount(), hidden) << "no frame work while nobody looks";

  std::string error;
  ASSERT_TRUE(studio.Record(folder.Path(), std::time(nullptr), &error)) << error;
  EXPECT_TRUE(PassesBeyond(studio, hidden + 2)) << "a recording gets its pictures with the preview hidden";
  studio.StopRecording();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const uint64_t stopped = studio.GetFramePassCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(studio.GetFramePassCount(), stopped);

  studio.SetPreviewShown(true);
  EXPECT_TRUE(PassesBeyond(studio, stopped + 2));
  EXPECT_TRUE(studio.Shutdown(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace vidorra::test
