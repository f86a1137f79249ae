// The PipeWire camera node, read by a real consumer (GStreamer's pipewiresrc) in a private
// PipeWire session that the test starts.
#include "output/VirtualCamera.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diag/Log.h"
#include "frame/LockedImage.h"
#include "tests/support/PipeWireSession.h"

namespace vidorra {
namespace {

using test::CChildProcess;
using test::CPipeWireSession;

// Divides by 8 and 4, so all three formats can be offered at this size.
const cv::Size kSize(640, 480);

cv::Mat TestPicture() {
  // imread reports a missing file as an empty picture, on which cv::resize then throws.
  cv::Mat photo = cv::imread(std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
  cv::Mat picture;
  cv::resize(photo, picture, kSize);
  return picture;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps every state the camera reports.
class CStateLog : public IVirtualCameraEvents {
 public:
  // The lock lets the test read the log while the camera reports from another thread. The problem
  // text is replaced with every report, also by an empty one, so it belongs to the latest state
  // and not to the latest failure.
  void OnVirtualCameraState(EVirtualCameraState state, const std::string& problem) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_states.push_back(state);
    m_strLastProblem = problem;
  }
  // Searches the whole history, so a state that has already been left still counts.
  bool Saw(EVirtualCameraState state) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_states.begin(), m_states.end(), state) != m_states.end();
  }
  std::string LastProblem() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strLastProblem;
  }

 private:
  mutable std::mutex m_lock;  // guards the two below
  std::vector<EVirtualCameraState> m_states;
  std::string m_strLastProblem;
};

// "command -v" prints nothing for a program that is not on the path, so one empty answer means the
// session tests cannot run.
bool ToolsPresent() {
  for (const char* tool : {"dbus-daemon", "pipewire", "wireplumber", "pw-cli", "gst-launch-1.0"}) {
    if (CPipeWireSession::Command(std::string("command -v ") + tool).empty()) return false;
  }
  return true;
}

TEST(VirtualCameraWithoutPipeWireTest, StartFailsWithOneLogLineAndStopIsHarmless) {
  test::CTempFolder folder;
  test::CScopedEnvironment environment;
  environment.Set("XDG_RUNTIME_DIR", folder.Path());  // no PipeWire socket here
  environment.Unset("PIPEWIRE_REMOTE");
  // The log has to be open before Start, so that the failure line lands in this file, and closed
  // before the file is read back.
  ASSERT_TRUE(OpenLog(folder.File("run.log").c_str(), false));
  CLockedImage picture;
  CStateLog states;
  CVirtualCamera camera(picture);
  camera.SetEvents(&states);
  EXPECT_FALSE(camera.Start());
  EXPECT_FALSE(camera.IsRunning());
  EXPECT_EQ(camera.GetState(), EVirtualCameraState::kFailed);
  EXPECT_NE(camera.GetProblem().find("PipeWire is not available"), std::string::npos) << camera.GetProblem();
  EXPECT_EQ(states.LastProblem(), camera.GetProblem());
  // Stop on a camera that failed to start resets it: the state goes from failed to stopped and the
  // problem text is cleared.
  camera.Stop();
  EXPECT_EQ(camera.GetState(), EVirtualCameraState::kStopped);
  EXPECT_EQ(camera.GetProblem(), "");
  CloseLog();
  const std::string log = ReadFile(folder.File("run.log"));
  EXPECT_NE(log.find("PipeWire is not available"), std::string::npos) << log;
  // Counting line ends counts log lines: the failure is logged once, and neither the state change
  // nor Stop adds another.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// A system with the PipeWire library but without its configuration (a package installed
// without the pipewire package): one line in the log says so, PipeWire's own warnings stay
// off stderr, and trying again adds nothing.
TEST(VirtualCameraWithoutPipeWireTest, WithoutItsConfigurationOneLogLineAndNothingOnStderr) {
  test::CTempFolder folder;
  test::CScopedEnvironment environment;
  std::filesystem::create_directories(folder.File("config"));
  environment.Set("PIPEWIRE_CONFIG_DIR", folder.File("config"));  // no client.conf here
  environment.Set("XDG_RUNTIME_DIR", folder.Path());
  environment.Unset("PIPEWIRE_DEBUG");
  ASSERT_TRUE(OpenLog(folder.File("run.log").c_str(), false));
  std::fflush(stderr);
  // The descriptor itself is redirected, because a library may write to it without going through
  // this program's stderr stream. The copy allows the real stderr to be put back. Flushing before
  // and after the redirection keeps buffered text out of the wrong file. No ASSERT may stand
  // between the two switches, since it would return with stderr still redirected.
  const int savedStderr = ::dup(STDERR_FILENO);
  const int captured = ::open(folder.File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(captured, STDERR_FILENO);
  CLockedImage picture;
  CVirtualCamera camera(picture);
  // Both results are kept and checked after stderr is restored.
  const bool first = camera.Start();
  const bool second = camera.Start();
  std::fflush(stderr);
  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);
  ::close(captured);
  CloseLog();
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_NE(camera.GetProblem().find("configuration (client.conf) is missing"), std::string::npos)
      << camera.GetProblem();
  const std::string log = ReadFile(folder.File("run.log"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("install the pipewire package"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(folder.File("stderr.txt")), "");
}

// Runs the camera against one PipeWire session shared by the whole suite, as starting the daemons
// for each test would be slow. The session pointer stays null when a tool is missing, and SetUp
// then skips the test. The source photo and the locked image are made anew for each test, so a
// test may resize or overwrite the image without affecting the next.
class VirtualCameraTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (ToolsPresent()) s_session = new CPipeWireSession();
  }
  static void TearDownTestSuite() {
    delete s_session;
    s_session = nullptr;
  }
  void SetUp() override {
    if (s_session == nullptr) GTEST_SKIP() << "PipeWire, WirePlumber or GStreamer is not installed";
    ASSERT_TRUE(s_session->IsReady()) << s_session->Log();
    ASSERT_TRUE(m_picture.WriteScaled(m_source));
  }

  // Starts a consumer of the node that keeps the newest frames as PNG files in a folder.
  bool StartConsumer(CChildProcess& consumer, const std::string& format, const std::string& folder,
                     int frames = -1) {
    // The folder has to exist first, as multifilesink does not create it.
    std::filesystem::create_directories(folder);
    // The format filter right behind the source forces the node to deliver that format. PNG is
    // lossless, so frames can be compared exactly with the source. With a positive frame count
    // gst-launch ends by itself, which the tests await with WaitExit; with -1 it runs until
    // stopped. Of the files written, the last three remain.
    return consumer.Start({"gst-launch-1.0", "-q", "pipewiresrc", "target-object=Vidorra",
                           "num-buffers=" + std::to_string(frames), "!",
                           "video/x-raw,format=" + format, "!", "videoconvert", "!", "pngenc", "!",
                           "multifilesink", "location=" + folder + "/f%05d.png", "max-files=3"},
                          s_session->Folder().File("consumer.log"));
  }

  // The newest frame a finished consumer left in folder.
  static cv::Mat LastFrame(const std::string& folder) {
    // File numbers are padded to five digits, so the greatest name is the newest frame: f00010.png
    // sorts after f00009.png. An empty folder gives an empty picture, which the size checks of the
    // callers catch.
    std::string newest;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      newest = std::max(newest, entry.path().string());
    }
    return newest.empty() ? cv::Mat() : cv::imread(newest, cv::IMREAD_COLOR);
  }

  // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
  static inline CPipeWireSession* s_session = nullptr;
  const cv::Mat m_source = TestPicture();
  CLockedImage m_picture;
};

// Browsers parse each EnumFormat param with plain ids for the media type, subtype and video
// format and drop a camera whose params offer a choice there; pw-dump shows a choice as an
// object or list instead of a name.
TEST_F(VirtualCameraTest, EachEnumFormatParamOffersOneFixedFormatPreferredFirst) {
  for (const cv::Size size : {kSize, cv::Size(322, 242)}) {  // the odd size cannot carry YUV
    SCOPED_TRACE(size);
    m_picture.Reset(size);
    CVirtualCamera camera(m_picture);
    ASSERT_TRUE(camera.Start());
    // The node appears in PipeWire some time after Start returns, so the tests poll for it.
    ASSERT_TRUE(CPipeWireSession::WaitFor([] { return CPipeWireSession::HasNode("Vidorra"); }));
    nlohmann::json params;
    ASSERT_TRUE(CPipeWireSession::WaitFor([&] {
      // With exceptions turned off, output that is not valid JSON gives a discarded value, which
      // is no array, and the poll tries again.
      const nlohmann::json dump = nlohmann::json::parse(CPipeWireSession::Command("pw-dump"), nullptr, false);
      if (!dump.is_array()) return false;
      for (const nlohmann::json& object : dump) {
        // Objects without info or props fall back to empty ones; their node name is then "" and
        // they are skipped.
        const nlohmann::json info = object.value("info", nlohmann::json::object());
        if (info.value("props", nlohmann::json::object()).value("node.name", "") != "Vidorra") continue;
        params = info.value("params", nlohmann::json::object()).value("EnumFormat", nlohmann::json::array());
      }
      // The node can be listed before its formats are, so an empty list means waiting on.
      return !params.empty();
    }));
    std::vector<std::string> formats;
    for (const nlohmann::json& param : params) {
      for (const char* key : {"mediaType", "mediaSubtype", "format"}) {
        ASSERT_TRUE(param.contains(key) && param[key].is_string()) << key << " in " << param.dump();
      }
      EXPECT_EQ(param["mediaType"], "video");
      EXPECT_EQ(param["mediaSubtype"], "raw");
      EXPECT_EQ(param["size"], (nlohmann::json{{"width", size.width}, {"height", size.height}}));
      formats.push_back(param["format"]);
    }
    // The order is part of the check, as the first entry is the preferred format. 322 leaves 2
    // over when divided by 8, and 242 leaves 2 over when divided by 4, so the YUV formats drop out
    // and BGRx remains.
    if (size == kSize) {
      EXPECT_EQ(formats, (std::vector<std::string>{"I420", "YUY2", "BGRx"}));
    } else {
      EXPECT_EQ(formats, (std::vector<std::string>{"BGRx"}));
    }
    camera.Stop();
    // The next round waits for a node of the same name; without this wait it could find the old
    // one and read its formats.
    ASSERT_TRUE(CPipeWireSession::WaitFor([] { return !CPipeWireSession::HasNode("Vidorra"); }));
  }
}

TEST_F(VirtualCameraTest, ConsumerGetsTwentyFramesASecondOfTheOutputImage) {
  CStateLog states;
  CVirtualCamera camera(m_picture);
  camera.SetEvents(&states);
  ASSERT_TRUE(camera.Start());
  ASSERT_TRUE(CPipeWireSession::WaitFor([] { return CPipeWireSession::HasNode("Vidorra"); }));
  EXPECT_FALSE(camera.IsStreaming());
  EXPECT_EQ(camera.GetState(), EVirtualCameraState::kOffered);
  EXPECT_EQ(camera.GetFramesSent(), 0u);  // nothing is made without a consumer

  // A consumer that takes every frame and does nothing with it, so only the node sets the pace.
  CChildProcess consumer;
  ASSERT_TRUE(consumer.Start({"gst-launch-1.0", "-q", "pipewiresrc", "target-object=Vidorra", "!",
                              "video/x-raw,format=BGRx", "!", "fakesink"},
                             s_session->Folder().File("consumer.log")));
  // Measuring starts after the first frame, so the time the consumer takes to connect does not
  // lower the rate.
  ASSERT_TRUE(CPipeWireSession::WaitFor([&] { return camera.GetFramesSent() > 0; }))
      << ReadFile(s_session->Folder().File("consumer.log"));
  const auto start = std::chrono::steady_clock::now();
  const uint64_t first = camera.GetFramesSent();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const uint64_t last = camera.GetFramesSent();
  // The sleep may last longer than five seconds, so the rate is computed from the time that really
  // passed.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(consumer.IsRunning());
  EXPECT_EQ(camera.GetState(), EVirtualCameraState::kStreaming);
  consumer.Stop();
  const double rate = double(last - first) / seconds;
  // Allows 18 to 22 frames a second, which is about 90 to 110 frames in five seconds.
  EXPECT_NEAR(rate, 20.0, 2.0) << (last - first) << " frames in " << seconds << " s";
  // The camera learns of the consumer's end through PipeWire, hence the polling. It has to fall
  // back to offered and keep running, ready for the next consumer below.
  ASSERT_TRUE(CPipeWireSession::WaitFor([&] { return !camera.IsStreaming(); }));
  EXPECT_TRUE(states.Saw(EVirtualCameraState::kStreaming));
  EXPECT_TRUE(CPipeWireSession::WaitFor([&] { return camera.GetState() == EVirtualCameraState::kOffered; }));
  EXPECT_TRUE(camera.IsRunning());

  const std::string folder = s_session->Folder().File("picture");
  ASSERT_TRUE(StartConsumer(consumer, "BGRx", folder, 3));
  ASSERT_TRUE(consumer.WaitExit(std::chrono::seconds(20)));
  const cv::Mat frame = LastFrame(folder);
  ASSERT_EQ(frame.size(), kSize);
  // The infinity norm is the largest difference in any channel of any pixel, so 0 means identical
  // pictures.
  EXPECT_EQ(cv::norm(frame, m_source, cv::NORM_INF), 0.0);  // BGRx carries the pixels unchanged
}

// Writes the negative after Start and reads it back once per format. Since the image was first
// filled with the original, a node that kept serving the old picture would be caught by the second
// comparison.
TEST_F(VirtualCameraTest, EachFormatCarriesTheNewestPicture) {
  CVirtualCamera camera(m_picture);
  ASSERT_TRUE(camera.Start());
  // A new picture (the negative) reaches the consumers.
  cv::Mat negative;
  cv::bitwise_not(m_source, negative);
  ASSERT_TRUE(m_picture.WriteScaled(negative));
  for (const char* format : {"I420", "YUY2", "BGRx"}) {
    SCOPED_TRACE(format);
    const std::string folder = s_session->Folder().File(std::string("format-") + format);
    CChildProcess consumer;
    ASSERT_TRUE(StartConsumer(consumer, format, folder, 5));
    ASSERT_TRUE(consumer.WaitExit(std::chrono::seconds(20)))
        << ReadFile(s_session->Folder().File("consumer.log"));
    EXPECT_EQ(consumer.ExitStatus(), 0) << ReadFile(s_session->Folder().File("consumer.log"));
    const cv::Mat frame = LastFrame(folder);
    ASSERT_EQ(frame.size(), kSize);
    // The YUV formats round each pixel and share colour between neighbours: small differences.
    cv::Mat difference;
    cv::absdiff(frame, negative, difference);
    // Only the first channel, blue, of the mean is compared.
    EXPECT_LT(cv::mean(difference)[0], 6.0);
    cv::Mat toOriginal;
    cv::absdiff(frame, m_source, toOriginal);
    // A value v and its negative differ by |255 - 2v|, for example 145 for v = 200, so a mean
    // above 40 shows that the frame is not the original.
    EXPECT_GT(cv::mean(toOriginal)[0], 40.0);
  }
}

TEST_F(VirtualCameraTest, StopRemovesTheNodeAndStartBringsItBack) {
  CVirtualCamera camera(m_picture);
  ASSERT_TRUE(camera.Start());
  ASSERT_TRUE(CPipeWireSession::WaitFor([] { return CPipeWireSession::HasNode("Vidorra"); }));
  // Stopping while a consumer streams neither hangs nor leaves the node behind.
  CChildProcess consumer;
  // No frame count is given, so this consumer does not end by itself and is still reading when the
  // camera stops.
  ASSERT_TRUE(StartConsumer(consumer, "I420", s_session->Folder().File("toggle")));
  // Frames must be flowing before Stop, otherwise the test would stop an idle node.
  ASSERT_TRUE(CPipeWireSession::WaitFor([&] { return camera.GetFramesSent() > 0; }));
  camera.Stop();
  EXPECT_FALSE(camera.IsRunning());
  EXPECT_TRUE(CPipeWireSession::WaitFor([] { return !CPipeWireSession::HasNode("Vidorra"); }));
  consumer.Stop();

  // The same camera object is started again, and a new consumer has to get full-size frames from
  // it, not just see the node.
  ASSERT_TRUE(camera.Start());
  EXPECT_TRUE(CPipeWireSession::WaitFor([] { return CPipeWireSession::HasNode("Vidorra"); }));
  const std::string folder = s_session->Folder().File("again");
  ASSERT_TRUE(StartConsumer(consumer, "I420", folder, 3));
  ASSERT_TRUE(consumer.WaitExit(std::chrono::seconds(20)));
  EXPECT_EQ(LastFrame(folder).size(), kSize);
}

// The image changes size under a running camera that has no consumer. The node has the same name
// before and after, so looking for it cannot tell when the new size is on offer; the test waits a
// fixed 1.5 seconds instead.
TEST_F(VirtualCameraTest, ANewPictureSizeIsOfferedWhileNobodyReads) {
  CVirtualCamera camera(m_picture);
  ASSERT_TRUE(camera.Start());
  cv::Mat small;
  cv::resize(m_source, small, cv::Size(320, 240));
  // The image takes its new size first, and the picture written next already has that size. The
  // exact comparison at the end relies on pixels that no scaling has changed.
  m_picture.Reset(cv::Size(320, 240));
  ASSERT_TRUE(m_picture.WriteScaled(small));
  // The node is offered again at the new size within about a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::string folder = s_session->Folder().File("resized");
  CChildProcess consumer;
  ASSERT_TRUE(StartConsumer(consumer, "BGRx", folder, 3));
  ASSERT_TRUE(consumer.WaitExit(std::chrono::seconds(20)));
  const cv::Mat frame = LastFrame(folder);
  ASSERT_EQ(frame.size(), cv::Size(320, 240));
  EXPECT_EQ(cv::norm(frame, small, cv::NORM_INF), 0.0);
}

// PipeWire goes away under a running node (the daemon stopped or restarted): the camera says it
// is no longer offered, and why, instead of claiming to share; a new Start offers it again.
TEST(VirtualCameraDaemonLostTest, ReportsTheLostConnectionAndStartsAgain) {
  // This test stops the daemon, so it starts its own instead of using the shared session. It needs
  // no consumer and no session manager, just the pipewire program.
  if (CPipeWireSession::Command("command -v pipewire").empty()) GTEST_SKIP() << "PipeWire is not installed";
  test::CTempFolder folder;
  test::CScopedEnvironment environment;
  environment.Set("XDG_RUNTIME_DIR", folder.Path());
  environment.Set("HOME", folder.Path());
  // Either variable could lead the client or the daemon away from the socket in the temporary
  // folder.
  environment.Unset("PIPEWIRE_REMOTE");
  environment.Unset("PIPEWIRE_RUNTIME_DIR");
  ASSERT_TRUE(OpenLog(folder.File("run.log").c_str(), false));
  const auto startDaemon = [&](CChildProcess& daemon) {
    // A socket file left by the stopped daemon would satisfy the wait below at once, before the
    // new daemon listens.
    std::filesystem::remove(folder.File("pipewire-0"));
    return daemon.Start({"pipewire"}, folder.File("pipewire.log")) &&
           CPipeWireSession::WaitFor([&] { return std::filesystem::exists(folder.File("pipewire-0")); });
  };
  CChildProcess daemon;
  ASSERT_TRUE(startDaemon(daemon)) << ReadFile(folder.File("pipewire.log"));
  CLockedImage picture;
  // Gives the image a size without writing a picture.
  picture.Reset(kSize);
  CStateLog states;
  CVirtualCamera camera(picture);
  camera.SetEvents(&states);
  ASSERT_TRUE(camera.Start());
  EXPECT_TRUE(camera.IsRunning());

  daemon.Stop();
  // Nothing is called on the camera here: it has to notice the loss by itself, which takes a
  // moment.
  ASSERT_TRUE(CPipeWireSession::WaitFor([&] { return camera.GetState() == EVirtualCameraState::kFailed; }));
  EXPECT_FALSE(camera.IsRunning());
  EXPECT_NE(camera.GetProblem().find("connection to PipeWire was lost"), std::string::npos) << camera.GetProblem();
  EXPECT_EQ(states.LastProblem(), camera.GetProblem());

  ASSERT_TRUE(startDaemon(daemon)) << ReadFile(folder.File("pipewire.log"));
  // No Stop comes in between: a camera that failed can be started directly, and that clears the
  // old problem text.
  EXPECT_TRUE(camera.Start());
  EXPECT_TRUE(camera.IsRunning());
  EXPECT_EQ(camera.GetProblem(), "");
  camera.Stop();
  CloseLog();
  const std::string log = ReadFile(folder.File("run.log"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;  // one line for the loss
}

}  // namespace
}  // namespace vidorra
