// The V4L2 streaming code on emulated cameras (EmulatedV4l2.h), through CWebcamCapture as the
// program uses it: format choice, streaming, and the faults of real cameras (busy, unplugged,
// stream errors, lost buffers, stalls, refused formats, missing permission, identical twins).

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "capture/V4l2Source.h"
#include "capture/WebcamCapture.h"
#include "capture/WebcamList.h"
#include "tests/capture/EmulatedV4l2.h"

namespace vidorra::test {
namespace {

// The frame number an emulated frame shows by its colour, or −1.
int FrameNumberOf(const cv::Mat& frame) {
  const cv::Vec3b pixel = frame.at<cv::Vec3b>(frame.rows / 2, frame.cols / 2);
  const int n = int(pixel[0]) - 20;
  if (n < 0 || pixel[1] != uint8_t(255 - n) || pixel[2] != 128) return -1;
  return n;
}

class V4l2EmulationTest : public ::testing::Test {
 protected:
  // Opens the camera at node through the source list, with its loss reports counted.
  bool OpenCamera(CWebcamCapture& camera, const std::string& node) {
    int index = -1;
    int i = 0;
    for (const SWebcamEntry& entry : BuildWebcamList(m_v4l2.Context())) {
      if (GetWebcamIdentity(entry.nDeviceIndex, m_v4l2.Context()) ==
          GetWebcamIdentity(IndexOfNode(node), m_v4l2.Context())) {
        index = entry.nDeviceIndex;
      }
      ++i;
    }
    camera.SetLostCallback([this](const std::string& reason) {
      ++m_nLostReports;
      m_strLostReason = reason;
    });
    return index >= 0 && camera.Open(index, m_v4l2.Context());
  }
  int IndexOfNode(const std::string& node) {
    const std::vector<SCaptureSourceInfo> sources = EnumerateCaptureSources(m_v4l2.Context());
    for (size_t i = 0; i < sources.size(); ++i) {
      if (sources[i].strPath == node) return int(i);
    }
    return -1;
  }
  // Grabs until a frame newer than after arrives (at most tries grabs); its number, or −1.
  static int GrabNewFrame(CWebcamCapture& camera, int after, int tries = 20) {
    for (int i = 0; i < tries; ++i) {
      const cv::Mat* frame = camera.GrabFrame();
      if (frame != nullptr && FrameNumberOf(*frame) > after) return FrameNumberOf(*frame);
    }
    return -1;
  }

  CEmulatedV4l2 m_v4l2;
  int m_nLostReports = 0;
  std::string m_strLostReason;
};

TEST_F(V4l2EmulationTest, StreamsNewFramesAt640x480WhenTheCameraOffersIt) {
  SEmulatedCamera model;
  // Common cameras list 640 × 360 after 640 × 480; the 4:3 size is taken.
  model.sizes = {{1280, 720}, {640, 480}, {640, 360}, {320, 240}};
  const std::string node = m_v4l2.Plug(0, model);
  CWebcamCapture camera;
  ASSERT_TRUE(OpenCamera(camera, node));
  EXPECT_EQ(cv::Size(camera.GetWidth(), camera.GetHeight()), cv::Size(640, 480));
  const int first = GrabNewFrame(camera, 0);
  ASSERT_GT(first, 0);
  EXPECT_GT(GrabNewFrame(camera, first), first);
  EXPECT_TRUE(camera.GetLostReason().empty());
  camera.Close();
  EXPECT_EQ(m_v4l2.Counters(node).openDescriptors, 0);
}

TEST_F(V4l2EmulationTest, WithoutA4By3SizeTheLast640WideSizeIsTaken) {
  SEmulatedCamera model;
  model.sizes = {{1280, 720}, {640, 360}, {320, 240}};
  const std::string node = m_v4l2.Plug(0, model);
  CWebcamCapture camera;
  ASSERT_TRUE(OpenCamera(camera, node));
  EXPECT_EQ(cv::Size(camera.GetWidth(), camera.GetHeight()), cv::Size(640, 360));
  EXPECT_GT(GrabNewFrame(camera, 0), 0);
}

TEST_F(V4l2EmulationTest, ListsItsSizesAndOpensAtTheRequestedOne) {
  SEmulatedCamera model;
  model.sizes = {{640, 480}, {1280, 720}, {320, 240}, {640, 360}};
  const std::string node = m_v4l2.Plug(0, model);
  CWebcamCapture camera;
  camera.SetRequestedSize({1280, 720});
  ASSERT_TRUE(OpenCamera(camera, node));
  EXPECT_EQ(cv::Size(camera.GetWidth(), camera.GetHeight()), cv::Size(1280, 720));
  EXPECT_EQ(camera.GetOfferedSizes(), (std::vector<cv::Size>{{1280, 720}, {640, 480}, {640, 360}, {320, 240}}));
  const cv::Mat* frame = camera.GrabFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->size(), cv::Size(1280, 720));
  // A size the camera does not offer gives the usual choice.
  camera.SetRequestedSize({1920, 1080});
  ASSERT_TRUE(OpenCamera(camera, node));
  EXPECT_EQ(cv::Size(camera.GetWidth(), camera.GetHeight()), cv::Size(640, 480));
  camera.Close();
  EXPECT_TRUE(camera.GetOfferedSizes().empty());
}

TEST_F(V4l2EmulationTest, ARefusedFormatFailsTheOpen) {
  SEmulatedCamera model;
  model.bRefuseFormat = true;
  const std::string node = m_v4l2.Plug(0, model);
  CWebcamCapture camera;
  EXPECT_FALSE(OpenCamera(camera, node));  // the window then says "Fail to open the webcam!"
  EXPECT_EQ(camera.GrabFrame(), nullptr);
  EXPECT_EQ(m_v4l2.Counters(node).openDescriptors, 0);
}

TEST_F(V4l2EmulationTest, ABusyCameraIsRetriedAboutOnceASecondQuietlyAndStreamsWhenFree) {
  const std::string node = m_v4l2.Plug(0, SEmulatedCamera{});
  m_v4l2.SetBusy(node, true);
  CWebcamCapture camera;
  ASSERT_TRUE(OpenCamera(camera, node));  // opens without streaming
  const int complaintsAtOpen = m_v4l2.Counters(node).libraryComplaints;
  for (int i = 0; i < 40; ++i) EXPECT_EQ(camera.GrabFrame(), nullptr);  // the frame thread's pace, without its waits
  // 40 grabs, well within a second: no further attempt through the conversion layer.
  EXPECT_EQ(m_v4l2.Counters(node).libraryComplaints, complaintsAtOpen);
  EXPECT_EQ(m_v4l2.Counters(node).streamOns, 0);

  m_v4l2.SetBusy(node, false);
  std::this_thread::sleep_for(kBusyRetryInterval + std::chrono::milliseconds(100));
  EXPECT_GT(GrabNewFrame(camera, 0), 0);
  EXPECT_EQ(m_v4l2.Counters(node).streamOns, 1);
  EXPECT_EQ(m_v4l2.Counters(node).libraryComplaints, complaintsAtOpen);
}

TEST_F(V4l2EmulationTest, AnUnpluggedCameraIsLostOnceKeepsTheLastPictureAndClosesItsDescriptor) {
  const std::string node = m_v4l2.Plug(0, SEmulatedCamera{});
  CWebcamCapture camera;
  ASSERT_TRUE(OpenCamera(camera, node));
  const int last = GrabNewFrame(camera, 0);
  ASSERT_GT(last, 0);
  m_v4l2.Unplug(node);
  const cv::Mat* frame = camera.GrabFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(FrameNumberOf(*frame), last);
  EXPECT_EQ(m_nLostReports, 1);
  EXPECT_NE(m_strLostReason.find("unplugged"), std::string::npos) << m_strLostReason;
  EXPECT_EQ(m_v4l2.Counters(node).openDescriptors, 0);
  const int calls = m_v4l2.Counters(node).callsAfterUnplug;
  for (int i = 0; i < 10; ++i) ASSERT_NE(camera.GrabFrame(), nullptr);  // no busy loop on a dead device
  EXPECT_EQ(m_v4l2.Counters(node).callsAfterUnplug, calls);
  EXPECT_EQ(m_nLostReports, 1);

  // Plugged back in (on another node), it is found by its identity and streams again.
  const std::string again = m_v4l2.Plug(3, SEmulatedCamera{});
  CWebcamCapture second;
  ASSERT_TRUE(OpenCamera(second, again));
  EXPECT_GT(GrabNewFrame(second, 0), 0);
}

TEST_F(V4l2EmulationTest, ABusyCameraThatIsUnpluggedIsLostInsteadOfRetriedForever) {
  const std::string node = m_v4l2.Plug(0, SEmulatedCamera{});
  m_v4l2.SetBusy(node, true);
  CWebcamCapture camera;
  ASSERT_TRUE(OpenCamera(camera, node));
  m_v4l2.Unplug(node);
  std::this_thread::sleep_for(kBusyRetryInterval + std::chrono::milliseconds(100));
  EXPECT_EQ(camera.GrabFrame(), nullptr);
  EXPECT_EQ(m_nLostReports, 1);
  EXPECT_EQ(m_v4l2.Counters(node).openDescriptors, 0);
}

TEST_F(V4l2EmulationTest, AStreamErrorRestartsTheStreamOnceAndASecondOneLosesTheCamera) {
  for (const int error : {EIO, EPIPE}) {
    SCOPED_TRACE(error);
    const std::string node = m_v4l2.Plug(error, SEmulatedCamera{});
    CWebcamCapture camera;
    m_nLostReports = 0;
    ASSERT_TRUE(OpenCamera(camera, node));
    int last = GrabNewFrame(camera, 0);
    ASSERT_GT(last, 0);

    // One error: the stream restarts and frames come again.
    m_v4l2.FailDequeues(node, 1, error);
    last = GrabNewFrame(camera, last);
    EXPECT_GT(last, 0);
    EXPECT_EQ(m_v4l2.Counters(node).streamOns, 2);
    EXPECT_EQ(m_nLostReports, 0);

    // Errors again right after the restart: the camera counts as lost, the picture stays.
    m_v4l2.FailDequeues(node, 100, error);
    for (int i = 0; i < 5 && m_nLostReports == 0; ++i) ASSERT_NE(camera.GrabFrame(), nullptr);
    EXPECT_EQ(m_nLostReports, 1);
    EXPECT_EQ(m_v4l2.Counters(node).openDescriptors, 0);
    EXPECT_EQ(FrameNumberOf(*camera.GrabFrame()), last);
  }
}

TEST_F(V4l2EmulationTest, ABufferThatCannotBeQueuedAgainRestartsTheStream) {
  const std::string node = m_v4l2.Plug(0, SEmulatedCamera{});
  CWebcamCapture camera;
  ASSERT_TRUE(OpenCamera(camera, node));
  int last = GrabNewFrame(camera, 0);
  ASSERT_GT(last, 0);
  m_v4l2.FailQueues(node, 1);
  // Before, each lost buffer shrank the queue until the picture froze without a word.
  for (int i = 0; i < 10; ++i) {
    last = GrabNewFrame(camera, last);
    ASSERT_GT(last, 0) << "grab " << i;
  }
  EXPECT_EQ(m_v4l2.Counters(node).streamOns, 2);
  EXPECT_EQ(m_nLostReports, 0);
}

TEST_F(V4l2EmulationTest, AStalledCameraKeepsItsLastPictureAndHasItsStreamRestarted) {
  const std::string node = m_v4l2.Plug(0, SEmulatedCamera{});
  CWebcamCapture camera;
  ASSERT_TRUE(OpenCamera(camera, node));
  const int last = GrabNewFrame(camera, 0);
  ASSERT_GT(last, 0);
  m_v4l2.SetStalled(node, true);
  for (int i = 0; i < kStallTimeoutsBeforeRestart; ++i) {
    const cv::Mat* frame = camera.GrabFrame();  // each waits its timeout
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(FrameNumberOf(*frame), last);
  }
  EXPECT_EQ(m_v4l2.Counters(node).streamOns, 2);
  EXPECT_EQ(m_nLostReports, 0);
  m_v4l2.SetStalled(node, false);
  EXPECT_GT(GrabNewFrame(camera, last), last);
}

TEST_F(V4l2EmulationTest, ANodeWithoutPermissionIsNamedWithTheReason) {
  SEmulatedCamera model;
  model.bPermissionDenied = true;
  const std::string node = m_v4l2.Plug(0, model);
  m_v4l2.Plug(1, SEmulatedCamera{});
  const std::vector<std::string> problems = DescribeInaccessibleV4l2Nodes(m_v4l2.Context());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind(node + ": no permission", 0), 0u) << problems[0];
  EXPECT_NE(problems[0].find("group"), std::string::npos) << problems[0];
  EXPECT_EQ(EnumerateV4l2Devices(m_v4l2.Context()).size(), 1u);
}

// The node the program writes its own picture to (v4l2loopback) is a capture device too while
// written to; offered as a camera, it would feed the picture back into itself.
TEST_F(V4l2EmulationTest, TheProgramsOwnOutputNodeIsNotListedWhileItWritesToIt) {
  SEmulatedCamera loopback;
  loopback.card = "Vidorra loopback";
  loopback.bus = "platform:v4l2loopback-000";
  m_v4l2.Plug(0, SEmulatedCamera{});
  const std::string output = m_v4l2.Plug(10, loopback);
  const auto names = [](const CV4l2Context& v4l2) {
    std::vector<std::string> listed;
    for (const SCaptureSourceInfo& device : EnumerateV4l2Devices(v4l2)) listed.push_back(device.strName);
    return listed;
  };
  const std::vector<std::string> both = {"HD Webcam", "Vidorra loopback"};
  ASSERT_EQ(names(m_v4l2.Context()), both);
  m_v4l2.Context().MarkOwnOutputNode(output, true);
  EXPECT_EQ(names(m_v4l2.Context()), std::vector<std::string>{"HD Webcam"});
  // The mark belongs to the program that writes (its context), not to every reader.
  EXPECT_EQ(names(CV4l2Context(m_v4l2)), both);
  m_v4l2.Context().MarkOwnOutputNode(output, false);
  EXPECT_EQ(names(m_v4l2.Context()), both);
}

TEST_F(V4l2EmulationTest, IdenticalCamerasAreToldApartAndFoundAgainByIdentity) {
  SEmulatedCamera left, right, colour, infrared;
  left.bus = "usb-0000:00:14.0-1";
  right.bus = "usb-0000:00:14.0-2";
  colour.card = infrared.card = "Integrated Camera";
  colour.bus = infrared.bus = "usb-0000:00:14.0-5";
  const std::string leftNode = m_v4l2.Plug(0, left);
  m_v4l2.Plug(2, right);
  const std::string colourNode = m_v4l2.Plug(4, colour);
  const std::string infraredNode = m_v4l2.Plug(6, infrared);
  std::vector<std::string> names;
  for (const SCaptureSourceInfo& device : EnumerateV4l2Devices(m_v4l2.Context())) names.push_back(device.strName);
  const std::vector<std::string> expected = {
      "HD Webcam (usb-0000:00:14.0-1)", "HD Webcam (usb-0000:00:14.0-2)",
      "Integrated Camera (" + colourNode + ")", "Integrated Camera (" + infraredNode + ")"};
  EXPECT_EQ(names, expected);

  // The right camera and the infrared one, remembered by identity; the left camera goes.
  const CV4l2Context& v4l2 = m_v4l2.Context();
  const std::string rightIdentity = GetWebcamIdentity(1, v4l2);
  const std::string infraredIdentity = GetWebcamIdentity(3, v4l2);
  EXPECT_NE(rightIdentity, GetWebcamIdentity(0, v4l2));
  EXPECT_NE(infraredIdentity, GetWebcamIdentity(2, v4l2));
  m_v4l2.Unplug(leftNode);
  EXPECT_EQ(FindWebcamByIdentity(rightIdentity, v4l2), 0);
  EXPECT_EQ(FindWebcamByIdentity(infraredIdentity, v4l2), 2);
  EXPECT_EQ(FindWebcamByIdentity("v4l2:nothing", v4l2), -1);
}

}  // namespace
}  // namespace vidorra::test
