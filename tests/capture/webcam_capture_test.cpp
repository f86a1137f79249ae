// CWebcamCapture over file sources named in VIDORRA_CAMERAS: they count after the system's
// devices, carry their names, and deliver upright frames through the same calls as a camera.

#include "capture/WebcamCapture.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CaptureTestFiles.h"
#include "tests/capture/LateFileSource.h"
#include "tests/support/ScopedEnvironment.h"
#include "capture/WebcamList.h"

namespace vidorra {
namespace {

class WebcamCaptureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    m_environment.Unset("VIDORRA_CAMERAS");
    m_nSystemCount = CountWebcams();  // the machine's own cameras, if it has any
    m_strPicture = std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png";
    m_strVideo = m_folder.File("clip.avi");
    ASSERT_TRUE(test::WriteTestVideo(m_strVideo, cv::Size(640, 480), 4, 20.0));
    const std::string list = "Desk Picture=" + m_strPicture + ";Clip=" + m_strVideo +
                             ";Gone=" + m_folder.File("missing.png");
    m_environment.Set("VIDORRA_CAMERAS", list);
  }

  test::CScopedEnvironment m_environment;
  test::CTempFolder m_folder;
  int m_nSystemCount = 0;
  std::string m_strPicture;
  std::string m_strVideo;
};

TEST_F(WebcamCaptureFiles, CountsAndNamesFileSourcesAfterTheDevices) {
  ASSERT_EQ(CountWebcams(), m_nSystemCount + 3);
  std::string name;
  ASSERT_TRUE(GetWebcamName(m_nSystemCount + 0, name));
  EXPECT_EQ(name, "Desk Picture");
  ASSERT_TRUE(GetWebcamName(m_nSystemCount + 1, name));
  EXPECT_EQ(name, "Clip");
  ASSERT_TRUE(GetWebcamName(m_nSystemCount + 2, name));
  EXPECT_EQ(name, "Gone");
  EXPECT_FALSE(GetWebcamName(m_nSystemCount + 3, name));
  EXPECT_FALSE(GetWebcamName(-1, name));

  // A source that cannot be opened still counts and keeps its name, but Open fails.
  CWebcamCapture camera;
  EXPECT_FALSE(camera.Open(m_nSystemCount + 2));
  EXPECT_EQ(camera.GetWidth(), 0);
  EXPECT_EQ(camera.GetHeight(), 0);
  EXPECT_EQ(camera.GrabFrame(), nullptr);
  EXPECT_FALSE(camera.Open(-1));
  EXPECT_FALSE(camera.Open(m_nSystemCount + 3));
}

TEST_F(WebcamCaptureFiles, ThePictureSourceGivesItsPictureUprightInOneReusedImage) {
  const cv::Mat expected = cv::imread(m_strPicture, cv::IMREAD_COLOR);
  CWebcamCapture camera;
  EXPECT_EQ(camera.GrabFrame(), nullptr);  // before Open
  EXPECT_EQ(camera.GetWidth(), 0);
  ASSERT_TRUE(camera.Open(m_nSystemCount + 0));
  EXPECT_EQ(camera.GetWidth(), expected.cols);
  EXPECT_EQ(camera.GetHeight(), expected.rows);
  const cv::Mat* first = camera.GrabFrame();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->type(), CV_8UC3);
  EXPECT_EQ(cv::norm(*first, expected, cv::NORM_INF), 0.0);  // same rows in the same order
  const uchar* pixels = first->data;
  const cv::Mat* second = camera.GrabFrame();
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->data, pixels);

  camera.Close();
  EXPECT_EQ(camera.GetWidth(), 0);
  EXPECT_EQ(camera.GetHeight(), 0);
  EXPECT_EQ(camera.GrabFrame(), nullptr);

  // The object can be opened again, on another source.
  ASSERT_TRUE(camera.Open(m_nSystemCount + 1));
  EXPECT_EQ(camera.GetWidth(), 640);
  EXPECT_EQ(camera.GetHeight(), 480);
}

TEST_F(WebcamCaptureFiles, TheVideoSourcePlaysIn640x480AndLoops) {
  // 4 frames at 20 a second: the clip lasts 0.2 s, so within 3 s it must have started over.
  CWebcamCapture camera;
  ASSERT_TRUE(camera.Open(m_nSystemCount + 1));
  ASSERT_EQ(camera.GetWidth(), 640);
  ASSERT_EQ(camera.GetHeight(), 480);
  std::vector<int> seen;
  bool bLooped = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!bLooped && std::chrono::steady_clock::now() < deadline) {
    const cv::Mat* frame = camera.GrabFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->size(), cv::Size(640, 480));
    const int index = test::FrameIndexOf(*frame);
    ASSERT_GE(index, 0) << "a frame that is none of the clip's, or upside down";
    ASSERT_LT(index, 4);
    if (!seen.empty() && index < seen.back()) bLooped = true;
    seen.push_back(index);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  EXPECT_TRUE(bLooped) << "frames seen: " << seen.size();
}

// A camera may take seconds to send its first frame after the stream starts. The first grab
// waits for it (up to kCameraStartupWait) instead of giving up as if the camera were held.
TEST_F(WebcamCaptureFiles, TheFirstGrabWaitsForASlowCameraToStart) {
  const cv::Mat picture = cv::imread(m_strPicture, cv::IMREAD_COLOR);
  CWebcamCapture slow;
  ASSERT_TRUE(slow.Open(std::make_unique<test::CLateFileSource>(m_strPicture, std::chrono::milliseconds(3000))));
  const cv::Mat* first = slow.GrabFrame();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cv::norm(*first, picture, cv::NORM_INF), 0);

  // Later than the start-up wait: the first grab gives nothing, a later one the frame.
  CWebcamCapture later;
  ASSERT_TRUE(later.Open(std::make_unique<test::CLateFileSource>(m_strPicture, kCameraStartupWait + kCameraStartupWait)));
  EXPECT_EQ(later.GrabFrame(), nullptr);
  const cv::Mat* frame = nullptr;
  for (int i = 0; i < 20 && frame == nullptr; ++i) frame = later.GrabFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->size(), picture.size());
}

TEST_F(WebcamCaptureFiles, TheWebcamListFiltersFileSourcesByName) {
  m_environment.Unset("VIDORRA_CAMERAS");
  const size_t systemEntries = BuildWebcamList().size();
  const std::string list = "Fake Cam=" + m_strPicture + ";HD Webcam=" + m_strPicture;
  m_environment.Set("VIDORRA_CAMERAS", list);
  const std::vector<SWebcamEntry> entries = BuildWebcamList();
  ASSERT_EQ(entries.size(), systemEntries + 1);
  if (systemEntries < size_t(kMaxWebcams)) {
    EXPECT_EQ(entries.back().strName, "HD Webcam");
    EXPECT_EQ(entries.back().nDeviceIndex, m_nSystemCount + 1);
    CWebcamCapture camera;
    EXPECT_TRUE(camera.Open(entries.back().nDeviceIndex));
    EXPECT_NE(camera.GrabFrame(), nullptr);
  }
}

}  // namespace
}  // namespace vidorra
