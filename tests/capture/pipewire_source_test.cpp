// PipeWire cameras: which nodes are listed, and a live test-pattern camera read through the
// capture path in a private PipeWire session.
#include "capture/PipeWireSource.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "capture/PipeWireContext.h"
#include "capture/WebcamCapture.h"
#include "capture/WebcamList.h"
#include "tests/capture/PipeWireTestCamera.h"
#include "tests/support/PipeWireSession.h"

namespace vidorra {
namespace {

using test::CChildProcess;
using test::CPipeWireSession;

// Checks camera selection on plain property lists, then opening without a session, then real
// streams. The first part needs no PipeWire, because ChoosePipeWireCameras and CommonSizesInRange
// work on values passed in. The fixtures further down each start a private session, publish
// cameras in it and wait until the nodes are visible before a test body runs. Those tests drive
// CPipeWireSource directly or hand it to CWebcamCapture, which also reaches it by its index in the
// enumerated sources.
TEST(PipeWireCameraListTest, OnlyVideoSourcesThatAreNeitherOursNorMirrorsOfListedDevices) {
  const std::vector<PipeWireProperties> nodes = {
      {{"media.class", "Video/Source"}, {"node.name", "cam1"}, {"node.description", "Desk camera"}},
      {{"media.class", "Audio/Source"}, {"node.name", "mic"}},
      {{"media.class", "Video/Source"}, {"node.name", "Vidorra"}},
      {{"media.class", "Video/Source"}, {"node.name", "Vidorra-2"}, {"vidorra.output", "true"}},
      {{"media.class", "Video/Source"}, {"node.name", "v4l2_input.pci"}, {"object.path", "v4l2:/dev/video0"}},
      {{"media.class", "Video/Source"}, {"node.name", "v4l2_input.0"}, {"api.v4l2.path", "/dev/video0"}},
      {{"media.class", "Video/Source"}, {"node.name", "v4l2_input.2"}, {"api.v4l2.path", "/dev/video2"},
       {"node.nick", "IR camera"}},
      {{"media.class", "Video/Sink"}, {"node.name", "screen"}},
      {{"media.class", "Video/Source"}, {"node.name", "libcamera_0"}},
      {{"media.class", "Video/Source"}},  // no name to reach it by
  };
  // Stands for the V4L2 devices already listed. Only /dev/video0 is in it, so both nodes naming
  // that path are dropped, whether through object.path with its "v4l2:" prefix or through
  // api.v4l2.path, while the node of /dev/video2 stays.
  SCaptureSourceInfo device;
  device.eKind = SCaptureSourceInfo::EKind::V4l2Device;
  device.strPath = "/dev/video0";
  const std::vector<SCaptureSourceInfo> cameras = ChoosePipeWireCameras(nodes, {device});
  // Must stop the test on a mismatch, since the loop below indexes expected, which has three
  // entries.
  ASSERT_EQ(cameras.size(), 3u);
  // Pairs of shown name and node.name. The shown name is the description for cam1, the nick for
  // v4l2_input.2, which has no description, and the node name itself for libcamera_0, which has
  // neither.
  const std::pair<std::string, std::string> expected[] = {
      {"Desk camera", "cam1"}, {"IR camera", "v4l2_input.2"}, {"libcamera_0", "libcamera_0"}};
  for (size_t i = 0; i < cameras.size(); ++i) {
    EXPECT_EQ(cameras[i].eKind, SCaptureSourceInfo::EKind::PipeWire);
    EXPECT_EQ(cameras[i].strName, expected[i].first);
    EXPECT_EQ(cameras[i].strPath, expected[i].second);
  }
}

TEST(PipeWireCameraListTest, WithoutPipeWireThereAreNoneAndOpeningFails) {
  test::CTempFolder empty;
  test::CScopedEnvironment environment;
  // A client looks for the session's socket in this folder, so an empty one means that no server
  // can be found, even on a machine where PipeWire is running. PIPEWIRE_REMOTE is removed as well
  // because it could name another server.
  environment.Set("XDG_RUNTIME_DIR", empty.Path());
  environment.Unset("PIPEWIRE_REMOTE");
  EXPECT_TRUE(EnumeratePipeWireCameras({}).empty());
  CPipeWireSource source("testcam");
  EXPECT_FALSE(source.Open());
  EXPECT_EQ(source.GetFrameSize(), cv::Size());
}

// Every connection attempt makes a context and, without a session, destroys it at once; the
// destroy must not wait forever for a data thread that had not reached its loop yet.
TEST(PipeWireCameraListTest, AContextIsReadyToBeDestroyedWhenItIsReturned) {
  test::CTempFolder empty;
  test::CScopedEnvironment environment;
  environment.Set("XDG_RUNTIME_DIR", empty.Path());
  environment.Unset("PIPEWIRE_REMOTE");
  // The library has to be initialised before the first pw_ call in the loop below.
  InitPipeWireOnce();
  // Runs on whichever thread executes the invoked work and stores that thread's id through the
  // user pointer. It captures nothing, so that it converts to the plain function pointer the C
  // interface takes.
  const auto noteThread = [](spa_loop*, bool, uint32_t, const void*, size_t, void* ranOn) {
    *static_cast<std::thread::id*>(ranOn) = std::this_thread::get_id();
    return 0;
  };
  // Whether the data thread has reached its loop is a matter of timing, so a single round could
  // pass by luck.
  for (int i = 0; i < 100; ++i) {
    pw_main_loop* loop = pw_main_loop_new(nullptr);
    ASSERT_NE(loop, nullptr);
    pw_context* context = NewPipeWireContext(pw_main_loop_get_loop(loop));
    ASSERT_NE(context, nullptr);
    // Work handed to the data loop runs on its own thread, so a stop request reaches it.
    std::thread::id ranOn = std::this_thread::get_id();
    // The true argument makes the call block until noteThread has run, so ranOn can live on this
    // stack and be read right afterwards. It starts as the caller's id, so the check fails both
    // when the work ran in place and when it did not run at all.
    pw_data_loop_invoke(pw_context_get_data_loop(context), noteThread, SPA_ID_INVALID, nullptr, 0, true, &ranOn);
    EXPECT_NE(ranOn, std::this_thread::get_id()) << "attempt " << i;
    // The context was built on this main loop, so it has to go first.
    pw_context_destroy(context);
    pw_main_loop_destroy(loop);
  }
}

class PipeWireSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    // "command -v" prints nothing for a tool that is not installed. GTEST_SKIP returns from SetUp,
    // so nothing is started and the test body does not run.
    for (const char* tool : {"dbus-daemon", "pipewire", "wireplumber", "pw-cli", "gst-launch-1.0"}) {
      if (CPipeWireSession::Command(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " missing";
    }
    m_session = std::make_unique<CPipeWireSession>();
    ASSERT_TRUE(m_session->IsReady()) << m_session->Log();
    // Adds a file camera named "Pic", which gives the listing test a second source to check the
    // order against.
    m_environment.Set("VIDORRA_CAMERAS", "Pic=" + std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png");
    // A live camera with a moving ball, published as the design's test camera.
    ASSERT_TRUE(m_camera.Start({"gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "pattern=ball", "!",
                                "video/x-raw,format=I420,width=640,height=480,framerate=20/1", "!",
                                "pipewiresink", "mode=provide",
                                "stream-properties=props,media.class=Video/Source,node.name=testcam,node.description=testcam"},
                               m_session->Folder().File("camera.log")));
    // Starting the process does not mean that its node exists yet; without this wait a test could
    // look for testcam too early.
    ASSERT_TRUE(CPipeWireSession::WaitFor([] { return CPipeWireSession::HasNode("testcam"); }));
  }
  // Also runs after a skip or a failed assertion in SetUp, so the camera may not have been started
  // and m_session may be null. The camera stops first, while the session it is connected to is
  // still up.
  void TearDown() override {
    m_camera.Stop();
    m_session.reset();
  }

  std::unique_ptr<CPipeWireSession> m_session;
  test::CScopedEnvironment m_environment;
  CChildProcess m_camera;
};

TEST_F(PipeWireSourceTest, ListedAfterTheDevicesBeforeTheFilesAndShowsItsMovingPicture) {
  const std::vector<SCaptureSourceInfo> sources = EnumerateCaptureSources();
  ASSERT_EQ(sources.size(), 2u);  // no V4L2 devices on the test machines
  EXPECT_EQ(sources[0].eKind, SCaptureSourceInfo::EKind::PipeWire);
  EXPECT_EQ(sources[0].strName, "testcam");
  EXPECT_EQ(sources[1].strName, "Pic");
  const std::vector<SWebcamEntry> list = BuildWebcamList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].strName, "testcam");
  EXPECT_EQ(list[0].nDeviceIndex, 0);

  CWebcamCapture capture;
  ASSERT_TRUE(capture.Open(list[0].nDeviceIndex));
  EXPECT_EQ(capture.GetWidth(), 640);
  EXPECT_EQ(capture.GetHeight(), 480);
  const cv::Mat* frame = capture.GrabFrame();
  ASSERT_NE(frame, nullptr);
  // A deep copy, because the pointer refers to a picture the capture owns and a later grab may
  // overwrite it; the comparison below could then be of a picture with itself.
  const cv::Mat first = frame->clone();
  EXPECT_GT(cv::norm(first, cv::NORM_INF), 0.0);  // not black
  // At 20 frames a second a picture comes every 50 ms, so about six pass during this pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  frame = capture.GrabFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_GT(cv::norm(*frame, first, cv::NORM_L1), 0.0);  // the ball moved
}

TEST_F(PipeWireSourceTest, ACameraThatStopsIsLostAndGrabsDoNotWait) {
  auto source = std::make_unique<CPipeWireSource>("testcam");
  // Taken before the move, since source is null afterwards. The capture owns the object from then
  // on, so the reference is used only until Close.
  CPipeWireSource& pipeWire = *source;
  CWebcamCapture capture;
  ASSERT_TRUE(capture.Open(std::move(source)));
  ASSERT_NE(capture.GrabFrame(), nullptr);
  EXPECT_EQ(pipeWire.LostReason(), "");

  m_camera.Stop();
  // The loss is noticed some time after the process ends, so the reason is polled for.
  ASSERT_TRUE(CPipeWireSession::WaitFor([&] { return !pipeWire.LostReason().empty(); }));
  // A lost camera answers at once: a wait for a frame would outlast the test's time limit. A
  // picture that arrived before the loss may still be handed out once.
  cv::Mat frame(480, 640, CV_8UC3);
  // The result is ignored because both outcomes are allowed; the call uses up a waiting picture so
  // that the next one must fail.
  pipeWire.ReadFrame(frame, std::chrono::milliseconds(0));
  EXPECT_FALSE(pipeWire.ReadFrame(frame, std::chrono::minutes(10)));
  // The capture keeps handing out the last picture, and closes without a hang.
  for (int i = 0; i < 3; ++i) ASSERT_NE(capture.GrabFrame(), nullptr);
  capture.Close();
}

TEST_F(PipeWireSourceTest, AMissingNodeDoesNotOpen) {
  // Here the session is running and only the node is missing, unlike the test without a session
  // above.
  CPipeWireSource source("no-such-camera");
  EXPECT_FALSE(source.Open());
}

TEST(CommonSizesTest, TheCommonSizesThatFitARange) {
  // Results run from the largest size down. With a step of 160 x 120 from 160 x 120, 640 x 360
  // fits (3 and 2 steps), but 352 x 288 does not, as 192 is no multiple of 160. A step of 0 goes
  // with a single fixed size. In the last case 800 x 600 is too tall and 640 x 480 too small, so
  // nothing remains.
  const struct {
    cv::Size min, max, step;
    std::vector<cv::Size> sizes;
  } cases[] = {
      {{160, 120}, {1280, 720}, {1, 1},
       {{1280, 720}, {1024, 576}, {800, 600}, {640, 480}, {640, 360}, {352, 288}, {320, 240}, {160, 120}}},
      {{640, 480}, {640, 480}, {0, 0}, {{640, 480}}},
      {{160, 120}, {1920, 1080}, {160, 120},
       {{1920, 1080}, {1280, 960}, {1280, 720}, {800, 600}, {640, 480}, {640, 360}, {320, 240}, {160, 120}}},
      {{700, 500}, {800, 580}, {1, 1}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommonSizesInRange(c.min, c.max, c.step), c.sizes) << c.min << " " << c.max << " " << c.step;
  }
}

// Cameras published in a private session with known offers: sizes as lists and as a range, a
// compressed format that the program never asks for.
class PipeWireSizesTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"dbus-daemon", "pipewire", "wireplumber", "pw-cli"}) {
      if (CPipeWireSession::Command(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " missing";
    }
    m_session = std::make_unique<CPipeWireSession>();
    ASSERT_TRUE(m_session->IsReady()) << m_session->Log();
    // Each size its own param, a list of sizes in one, and Motion-JPEG at a larger size.
    ASSERT_TRUE(m_list.Start("listcam", [](spa_pod_builder& b) {
      using Camera = test::CPipeWireTestCamera;
      std::vector<const spa_pod*> params;
      params.push_back(Camera::RawFormat(b, SPA_VIDEO_FORMAT_BGRx, {1280, 720}));
      params.push_back(Camera::RawFormat(b, SPA_VIDEO_FORMAT_BGRx, {640, 480}));
      // In an enum choice the first value is the default and the alternatives follow, so preferred
      // is given twice and the count is 3. This one param therefore offers 800 x 600 and 160 x
      // 120.
      spa_rectangle preferred{800, 600}, other{160, 120}, jpeg{1920, 1080};
      spa_fraction rate{20, 1};
      params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
          &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
          SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
          SPA_POD_Id(SPA_VIDEO_FORMAT_I420), SPA_FORMAT_VIDEO_size,
          SPA_POD_CHOICE_ENUM_Rectangle(3, &preferred, &preferred, &other), SPA_FORMAT_VIDEO_framerate,
          SPA_POD_Fraction(&rate))));
      // The only param with 1920 x 1080. That size must stay out of the offered list, and a
      // request for it must fall back to another size.
      params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
          &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
          SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_mjpg), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&jpeg),
          SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate))));
      return params;
    }));
    // Any size from 160 × 120 to 1280 × 720, 640 × 480 preferred.
    ASSERT_TRUE(m_range.Start("rangecam", [](spa_pod_builder& b) {
      return std::vector<const spa_pod*>{
          test::CPipeWireTestCamera::RangeOfSizes(b, {640, 480}, {160, 120}, {1280, 720})};
    }));
    ASSERT_TRUE(CPipeWireSession::WaitFor(
        [] { return CPipeWireSession::HasNode("listcam") && CPipeWireSession::HasNode("rangecam"); }));
  }
  void TearDown() override {
    m_list.Stop();
    m_range.Stop();
    m_session.reset();
  }

  std::unique_ptr<CPipeWireSession> m_session;
  test::CPipeWireTestCamera m_list;
  test::CPipeWireTestCamera m_range;
};

TEST_F(PipeWireSizesTest, OffersTheNodesSizesAndOpensAtTheOneRequested) {
  // Merged from three raw params and sorted by size: 800 x 600 comes before 640 x 480 although the
  // node announces it later.
  const std::vector<cv::Size> listed = {{1280, 720}, {800, 600}, {640, 480}, {160, 120}};
  const std::vector<cv::Size> ranged = {{1280, 720}, {1024, 576}, {800, 600}, {640, 480},
                                        {640, 360},  {352, 288},  {320, 240}, {160, 120}};
  const struct {
    const char* node;
    cv::Size requested;  // empty: none
    std::vector<cv::Size> offered;
    cv::Size opened;  // empty: the node's choice
  } cases[] = {
      {"listcam", {}, listed, {}},
      {"listcam", {160, 120}, listed, {160, 120}},
      {"listcam", {640, 480}, listed, {640, 480}},
      {"listcam", {1920, 1080}, listed, {}},  // offered only as Motion-JPEG
      {"rangecam", {}, ranged, {640, 480}},
      {"rangecam", {1024, 576}, ranged, {1024, 576}},
      {"rangecam", {320, 240}, ranged, {320, 240}},
  };
  for (const auto& c : cases) {
    CPipeWireSource source(c.node);
    // Has to precede Open, which settles the format with the node.
    source.SetRequestedSize(c.requested);
    ASSERT_TRUE(source.Open()) << c.node << " " << c.requested << ": " << source.OpenProblem();
    EXPECT_EQ(source.GetOfferedSizes(), c.offered) << c.node << " " << c.requested;
    const cv::Size opened = source.GetFrameSize();
    // Where no size is expected, as for listcam without a usable request, the node may choose; the
    // check below still demands one of the offered sizes.
    if (!c.opened.empty()) {
      EXPECT_EQ(opened, c.opened) << c.node << " " << c.requested;
    }
    EXPECT_NE(std::find(c.offered.begin(), c.offered.end(), opened), c.offered.end()) << c.node << " " << opened;
    // Pictures of that size arrive.
    cv::Mat frame(opened, CV_8UC3, cv::Scalar::all(0));
    EXPECT_TRUE(source.ReadFrame(frame, std::chrono::seconds(3))) << c.node << " " << c.requested;
    // The frame started out black, so a green value near 128 in the middle shows that a picture
    // was really written into it.
    EXPECT_NEAR(frame.at<cv::Vec3b>(opened.height / 2, opened.width / 2)[1], 128, 3) << c.node;
    source.Close();
  }
  // The camera used by the program gives the same list.
  const std::vector<SCaptureSourceInfo> sources = EnumerateCaptureSources();
  const auto found =
      std::find_if(sources.begin(), sources.end(), [](const auto& s) { return s.strPath == "rangecam"; });
  // Guards the subtraction below: end() would give an index one past the last source.
  ASSERT_NE(found, sources.end());
  CWebcamCapture capture;
  // Differs from the node's preferred 640 x 480, so a width of 352 proves that the request went
  // through the capture to the source.
  capture.SetRequestedSize({352, 288});
  ASSERT_TRUE(capture.Open(int(found - sources.begin())));
  EXPECT_EQ(capture.GetWidth(), 352);
  EXPECT_EQ(capture.GetOfferedSizes(), ranged);
}

}  // namespace
}  // namespace vidorra
