// Every thread the studio starts for a recording carries its name, as top -H, gdb and perf show
// it: a picture as the camera, background face detection, and a recording with sound from the
// ALSA capture thread (a test device behind the ALSA calls).

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "effects/manager/FaceFinder.h"
#include "effects/manager/FaceTracker.h"
#include "recording/WaveSoundDevice.h"
#include "studio/Studio.h"
#include "tests/recording/FakeAlsa.h"
#include "tests/studio/CountingEvents.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {
namespace {

// The names of this process's threads now.
std::set<std::string> ThreadNames() {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.insert(name);
  }
  return names;
}

TEST(StudioThreads, EveryThreadOfARecordingStudioHasItsName) {
  CScopedEnvironment environment;
  environment.Set("VIDORRA_CAMERAS", std::string("Desk=") + VIDORRA_TEST_DATA_DIR + "/astronaut.png");
  CTempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  CFakeAlsaCalls alsa;
  CountingEvents events;
  StudioOptions options;
  options.exeDir = folder.Path();
  options.cascadePath = std::string(VIDORRA_RUN_DIR) + "/" + kFaceCascadeName;
  options.faceFinder = FaceFinderKind::kClassic;
  options.makeSoundDevice = [&alsa] { return std::make_unique<CWaveSoundDevice>(kSoundBufferDurationMs, &alsa); };
  CStudio studio(options, events);
  studio.Start();
  int desk = -1;
  for (const SWebcamEntry& camera : studio.ListCameras()) {
    if (camera.strName == "Desk") desk = camera.nDeviceIndex;
  }
  ASSERT_GE(desk, 0);
  studio.OpenCamera(desk);
  std::string problem;
  ASSERT_TRUE(events.WaitForCamera(problem)) << problem;
  std::string error;
  ASSERT_TRUE(studio.Record(folder.Path(), std::time(nullptr), &error)) << error;

  const std::set<std::string> expected = {"vidorra-clock",   "vidorra-frame", "vidorra-opencam",
                                          "vidorra-encoder", "vidorra-sound", "vidorra-faces"};
  // A thread names itself as it begins: give the recording's threads a moment.
  std::set<std::string> missing = expected;
  for (int i = 0; i < 100 && !missing.empty(); ++i) {
    const std::set<std::string> names = ThreadNames();
    for (const std::string& name : names) missing.erase(name);
    if (!missing.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string unnamed;
  for (const std::string& name : missing) unnamed += " " + name;
  EXPECT_TRUE(missing.empty()) << "missing:" << unnamed;

  studio.StopRecording();
  EXPECT_TRUE(studio.Shutdown(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace vidorra::test
