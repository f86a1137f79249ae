// The whole studio at once, as the headless program runs it, for ThreadSanitizer: a PipeWire
// camera as the input, two effects, a recording with sound from the ALSA capture thread, the
// picture shared as a camera node that a consumer reads, and the effects changed meanwhile from
// the owner's thread. Every thread of the program runs together for a few seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "effects/manager/EffectManager.h"
#include "recording/WaveSoundDevice.h"
#include "settings/Settings.h"
#include "studio/SharedCamera.h"
#include "studio/Studio.h"
#include "studio/StudioEvents.h"
#include "tests/effects/EffectTestSupport.h"
#include "tests/recording/FakeAlsa.h"
#include "tests/recording/MediaProbe.h"
#include "tests/studio/CountingEvents.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PipeWireSession.h"
#include "tests/support/ScopedEnvironment.h"

namespace vidorra::test {
namespace {

TEST(StudioConcurrency, CameraEffectsRecordingAndSharingRunTogether) {
  CPipeWireSession session;
  if (CPipeWireSession::Command("command -v gst-launch-1.0").empty()) GTEST_SKIP() << "no GStreamer";
  ASSERT_TRUE(session.IsReady()) << session.Log();
  CChildProcess camera;
  ASSERT_TRUE(camera.Start({"gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "pattern=ball", "!",
                            "video/x-raw,format=I420,width=640,height=480,framerate=20/1", "!", "pipewiresink",
                            "mode=provide", "stream-properties=props,media.class=Video/Source,node.name=testcam"},
                           session.Folder().File("camera.log")));
  ASSERT_TRUE(CPipeWireSession::WaitFor([] { return CPipeWireSession::HasNode("testcam"); }));
  CScopedEnvironment env;
  env.Set("VIDORRA_CAMERAS", "");

  CTempFolder folder;
  ASSERT_TRUE(WriteVirtualCamera(folder.Path(), true));
  EffectDescriptor negative;
  negative.nPackageType = 5;
  negative.nFilter = 10;
  ASSERT_TRUE(WritePackage(folder.File("negative.eft"), negative));
  ASSERT_TRUE(WritePackage(folder.File("overlay.eft"), Overlay(0), SolidPng(40, 30)));

  CFakeAlsaCalls alsa;
  CountingEvents events;
  StudioOptions options;
  options.exeDir = folder.Path();
  options.makeSoundDevice = [&alsa] { return std::make_unique<CWaveSoundDevice>(kSoundBufferDurationMs, &alsa); };
  CStudio studio(options, events);
  studio.Start();
  const std::vector<SWebcamEntry> cameras = studio.ListCameras();
  ASSERT_FALSE(cameras.empty());
  studio.OpenCamera(cameras.front().nDeviceIndex);
  std::string problem;
  ASSERT_TRUE(events.WaitForCamera(problem)) << problem;
  studio.StartSharing();
  ASSERT_TRUE(studio.GetSharedCamera().IsSharing());

  CChildProcess consumer;
  ASSERT_TRUE(consumer.Start({"gst-launch-1.0", "-q", "pipewiresrc", "target-object=Vidorra", "!",
                              "video/x-raw,format=BGRx", "!", "fakesink"},
                             session.Folder().File("consumer.log")));
  std::string error;
  ASSERT_TRUE(studio.Record(folder.Path(), std::time(nullptr), &error)) << error;
  // The owner's thread changes the effects while everything runs.
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(studio.GetEffectManager().LoadEffect(folder.File(round % 2 ? "negative.eft" : "overlay.eft")));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (round % 3 == 2) studio.GetEffectManager().RemoveAllEffects();
  }
  const uint64_t sent = studio.GetSharedCamera().GetFramesSent();
  const RecordingResult recorded = studio.StopRecording();
  consumer.Stop();
  EXPECT_TRUE(studio.Shutdown(std::chrono::seconds(10)));

  EXPECT_GT(studio.GetFramePassCount(), 20u);
  EXPECT_GT(sent, 0u);
  ASSERT_FALSE(recorded.path.empty());
  EXPECT_FALSE(recorded.failed);
  if (HaveMediaTools()) {
    const ProbedFile file = ProbeMedia(recorded.path);
    ASSERT_TRUE(file.readable);
    ASSERT_NE(file.Find("video"), nullptr);
    EXPECT_EQ(file.Find("video")->width, 640);
    EXPECT_NE(file.Find("audio"), nullptr);
  }
}

}  // namespace
}  // namespace vidorra::test
