// The webcam list: which names are left out, the device indices of the entries, the cap.

#include "capture/WebcamList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidorra {
namespace {

// Passes lists of device names to BuildWebcamList and checks which entries come out and with which
// device index. The name filter is also tested directly through IsRejectedWebcamName, and the two
// must agree for each name in the table. An entry's index is its position in the input, so it can
// differ from its place in the result.
TEST(WebcamList, LeavesOutNamesContainingARejectedWordCaseSensitively) {
  struct Case {
    const char* name;
    bool bRejected;
  };
  const Case cases[] = {
      {"USB2.0 Test Camera", true},   // "Test"
      {"Fake Cam", true},             // "Fake"
      {"my fake camera", true},       // "fake"
      {"OBS Virtual Camera", true},   // "Virtual"
      {"Some virtual device", true},  // "virtual"
      {"WebcamMax Capture", true},    // "WebcamMax"
      {"ManyCam Video Source", true}, // "ManyCam"
      {"e2e VCam Source", true},      // "VCam"
      {"Testing rig", true},          // a substring is enough
      {"VIRTUAL CAM", false},         // case-sensitive: none of the words
      {"vcam", false},
      {"test cam", false},
      {"Webcammax", false},
      {"FAKE", false},
      {"HD Webcam", false},
      {"Integrated Camera: Integrated C", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRejectedWebcamName(c.name), c.bRejected) << c.name;
    const std::vector<SWebcamEntry> list = BuildWebcamList({c.name});
    EXPECT_EQ(list.size(), c.bRejected ? 0u : 1u) << c.name;
  }
}

TEST(WebcamList, KeepsDeviceIndicesWhenEarlierDevicesAreLeftOut) {
  std::vector<SWebcamEntry> list = BuildWebcamList({"Fake Cam", "HD Webcam"});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].strName, "HD Webcam");
  // Index 1 although the entry is first in the list: the rejected name before it still counts.
  // Opening a camera relies on this number, not on the list position.
  EXPECT_EQ(list[0].nDeviceIndex, 1);

  list = BuildWebcamList({"Cam A", "ManyCam Video Source", "USB2.0 Test Camera", "Cam B"});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].strName, "Cam A");
  EXPECT_EQ(list[0].nDeviceIndex, 0);
  EXPECT_EQ(list[1].strName, "Cam B");
  EXPECT_EQ(list[1].nDeviceIndex, 3);

  EXPECT_TRUE(BuildWebcamList({"Fake Cam", "VCam"}).empty());
  EXPECT_TRUE(BuildWebcamList(std::vector<std::string>()).empty());
}

TEST(WebcamList, StoresAtMostTwentyAcceptedDevices) {
  // 30 devices, every third one rejected: the first 20 accepted are kept, with their own indices.
  std::vector<std::string> names;
  std::vector<int> accepted;
  for (int i = 0; i < 30; ++i) {
    // Rejects 1, 4, ... 28, which leaves 20 names, the last of them number 29.
    const bool bRejected = i % 3 == 1;
    names.push_back((bRejected ? "Virtual " : "Camera ") + std::to_string(i));
    if (!bRejected) accepted.push_back(i);
  }
  const std::vector<SWebcamEntry> list = BuildWebcamList(names);
  // Has to stop the test on a mismatch, because the loop uses positions in list to index accepted.
  ASSERT_EQ(list.size(), size_t(kMaxWebcams));
  for (size_t p = 0; p < list.size(); ++p) {
    // Position and device index drift apart: position 1 holds device 2, and position 2 holds
    // device 3.
    EXPECT_EQ(list[p].nDeviceIndex, accepted[p]);
    EXPECT_EQ(list[p].strName, "Camera " + std::to_string(accepted[p]));
  }
}

TEST(WebcamList, NamesADeviceWithoutANameByItsIndex) {
  const std::vector<SWebcamEntry> list = BuildWebcamList({"HD Webcam", ""});
  ASSERT_EQ(list.size(), 2u);
  // An empty name is not a reason for rejection. The entry stays and gets a name made from its
  // zero-based index.
  EXPECT_EQ(list[1].strName, "Webcam 1");
  EXPECT_EQ(list[1].nDeviceIndex, 1);
}

}  // namespace
}  // namespace vidorra
