// Where recordings and snapshots go: only into a local folder, never over another file (also
// within one second), into a folder made again when it has gone, and a recording whose folder
// was removed meanwhile is reported as lost at Stop. Also: a 1 × 1 camera records, and the
// encoder's line per wake is written only when asked for.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "diag/Log.h"
#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "recording/RecordNames.h"
#include "recording/Recording.h"
#include "recording/Snapshot.h"
#include "tests/recording/FakeSoundDevice.h"
#include "tests/recording/MediaProbe.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// 2011-05-04 17:03:09 in no particular zone: only its being the same second matters.
constexpr std::time_t kSecond = 1304528589;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A TCP port on the loopback that listens, and tells whether anything connected to it.
class CListener {
 public:
  CListener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_fd, 4) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    m_port = ntohs(address.sin_port);
  }
  ~CListener() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int Port() const { return m_port; }
  bool SomeoneConnected() const {
    pollfd watch{m_fd, POLLIN, 0};
    return ::poll(&watch, 1, 300) > 0;
  }

 private:
  int m_fd = -1;
  int m_port = 0;
};

class RecordFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(HaveMediaTools()); }

  std::unique_ptr<CRecording> MakeRecording(bool verbose = false) {
    RecordingParts parts;
    parts.paceEvent = &m_pace;
    parts.output = &m_output;
    parts.makeSoundDevice = [] { return std::make_unique<CFakeSoundDevice>(true); };
    parts.verboseLog = verbose;
    return std::make_unique<CRecording>(parts);
  }
  // The owner's clock: the 10 ms pace for duration.
  void Run(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
      m_pace.Set();
      std::this_thread::sleep_for(10ms);
    }
  }
  RecordingResult RecordFor(CRecording& recording, const std::string& folder, std::chrono::milliseconds duration,
                            std::time_t now = kSecond) {
    std::string error;
    EXPECT_TRUE(recording.Record(folder, m_output.GetSize(), now, &error)) << error;
    Run(duration);
    return recording.Stop();
  }

  CAutoResetEvent m_pace;
  CLockedImage m_output;
  CTempFolder m_folder;
};

TEST_F(RecordFilesTest, OnlyALocalFolderTakesARecordingAndNothingGoesToAnAddress) {
  CListener listener;
  ASSERT_GT(listener.Port(), 0);
  m_output.Reset(cv::Size(64, 48));
  auto recording = MakeRecording();
  const std::string address = "tcp://127.0.0.1:" + std::to_string(listener.Port());
  for (const std::string& folder : {address, std::string("udp://127.0.0.1:9"), std::string(""),
                                    std::string("relative/folder"), std::string("pipe:1")}) {
    std::string error;
    EXPECT_FALSE(recording->Record(folder, cv::Size(64, 48), kSecond, &error)) << folder;
    EXPECT_NE(error.find("is not an absolute local folder"), std::string::npos) << error;
    EXPECT_FALSE(recording->IsRecording());
  }
  EXPECT_FALSE(fs::exists("relative"));
  EXPECT_FALSE(listener.SomeoneConnected());

  // The encoder itself opens only files: an address as a file name is a (missing) local path.
  std::unique_ptr<IMediaEncoder> encoder;
  CreateTarvexDLLInstance(&encoder);
  const EncoderParams params = MakeEncoderParams(64, 48);
  const std::string file = address + "/clip.avi";
  EXPECT_EQ(encoder->Open(&params, file.c_str()), 0);
  EXPECT_NE(encoder->GetLastError().find("No such file or directory"), std::string::npos) << encoder->GetLastError();
  EXPECT_FALSE(listener.SomeoneConnected()) << "the recording was sent to the network";
}

TEST_F(RecordFilesTest, RecordingsInOneSecondNeverOverwriteEachOther) {
  m_output.Reset(cv::Size(64, 48));
  auto recording = MakeRecording();
  // A file of that name that is no recording of ours is kept too.
  const std::string stem = TimeStem(kSecond);
  std::ofstream(m_folder.File(stem + ".avi")) << "not ours";
  const RecordingResult first = RecordFor(*recording, m_folder.Path(), 600ms);
  const RecordingResult second = RecordFor(*recording, m_folder.Path(), 300ms);
  EXPECT_EQ(first.name, stem + " (2).avi");
  EXPECT_EQ(second.name, stem + " (3).avi");
  EXPECT_EQ(second.path, m_folder.File(second.name));
  EXPECT_FALSE(first.lost);
  EXPECT_FALSE(second.lost);
  EXPECT_EQ(ReadText(m_folder.File(stem + ".avi")), "not ours");
  for (const auto& [result, seconds] : {std::pair{first, 0.6}, std::pair{second, 0.3}}) {
    const ProbedFile file = ProbeMedia(result.path);
    ASSERT_TRUE(file.readable) << result.path;
    ASSERT_NE(file.Find("video"), nullptr);
    EXPECT_NEAR(file.Find("video")->duration, seconds, 0.15) << result.name;
  }
}

TEST_F(RecordFilesTest, SnapshotsInOneSecondAreAllKeptAsJpegs) {
  cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(10, 200, 30));
  std::set<std::string> names;
  for (int i = 0; i < 5; ++i) {
    picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(static_cast<uchar>(i * 50), 0, 0);
    const SnapshotResult result = SaveSnapshot(m_folder.Path(), picture, kSecond);
    ASSERT_TRUE(result.saved) << result.error;
    EXPECT_EQ(result.path, m_folder.File(result.name));
    names.insert(result.name);
  }
  const std::string stem = TimeStem(kSecond);
  EXPECT_EQ(names, (std::set<std::string>{stem + ".jpg", stem + " (2).jpg", stem + " (3).jpg", stem + " (4).jpg",
                                          stem + " (5).jpg"}));
  const cv::Mat read = cv::imread(m_folder.File(stem + " (3).jpg"));
  ASSERT_EQ(read.size(), picture.size());
  EXPECT_NEAR(read.at<cv::Vec3b>(24, 32)[1], 200, 8) << "a JPEG of the picture";

  // The folder is made again when it has gone; a folder that cannot be, or an address, says why.
  const std::string gone = m_folder.File("gone/deeper");
  EXPECT_TRUE(SaveSnapshot(gone, picture, kSecond).saved);
  EXPECT_TRUE(fs::exists(gone + "/" + stem + ".jpg"));
  std::ofstream(m_folder.File("plain")) << "x";
  SnapshotResult refused = SaveSnapshot(m_folder.File("plain/sub"), picture, kSecond);
  EXPECT_FALSE(refused.saved);
  EXPECT_EQ(refused.error, "The snapshot cannot be saved in \"" + m_folder.File("plain/sub") + "\": Not a directory.");
  refused = SaveSnapshot("tcp://127.0.0.1:9", picture, kSecond);
  EXPECT_FALSE(refused.saved);
  EXPECT_NE(refused.error.find("is not an absolute local folder"), std::string::npos) << refused.error;
}

TEST_F(RecordFilesTest, NamesClaimedAtTheSameMomentAreAllDifferent) {
  std::vector<UniqueFile> files(8);
  std::vector<std::thread> threads;
  for (UniqueFile& file : files) threads.emplace_back([&] { file = CreateUniqueFile(m_folder.Path(), "same", ".avi"); });
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> names;
  for (UniqueFile& file : files) {
    ASSERT_GE(file.fd, 0) << file.error;
    ::close(file.fd);
    names.insert(file.name);
  }
  EXPECT_EQ(names.size(), files.size());
}

// The output folder removed during a recording: at Stop the recording says it is lost (no row
// to list), and the next Record makes the folder again.
TEST_F(RecordFilesTest, FolderRemovedDuringARecordingIsReportedAndMadeAgain) {
  m_output.Reset(cv::Size(64, 48));
  auto recording = MakeRecording();
  const std::string folder = m_folder.File("clips");
  std::string error;
  ASSERT_TRUE(recording->Record(folder, cv::Size(64, 48), kSecond, &error)) << error;
  Run(400ms);
  fs::remove_all(folder);
  Run(300ms);
  RecordingResult result = recording->Stop();
  EXPECT_TRUE(result.lost);
  EXPECT_FALSE(fs::exists(result.path));
  EXPECT_EQ(result.message, "The recording \"" + result.name + "\" is lost: its folder \"" + folder +
                                "\" was removed while it was being recorded.");

  // Even when something made the folder again meanwhile, the file is still gone with it.
  ASSERT_TRUE(recording->Record(folder, cv::Size(64, 48), kSecond, &error)) << error;
  Run(300ms);
  fs::remove_all(folder);
  fs::create_directory(folder);
  result = recording->Stop();
  EXPECT_TRUE(result.lost);
  EXPECT_NE(result.message.find("its folder"), std::string::npos) << result.message;

  // Only the file removed.
  result = RecordFor(*recording, folder, 200ms);
  EXPECT_FALSE(result.lost);
  ASSERT_TRUE(recording->Record(folder, cv::Size(64, 48), kSecond, &error)) << error;
  Run(200ms);
  fs::remove(recording->GetPath());
  result = recording->Stop();
  EXPECT_TRUE(result.lost);
  EXPECT_NE(result.message.find("its file was removed"), std::string::npos) << result.message;
}

// The encoder takes no picture under 2 × 2, and the colour conversion covers whole groups of four
// rows only: a tiny camera is recorded at 4 × 4.
TEST_F(RecordFilesTest, OnePixelCameraRecordsAtFourByFour) {
  m_output.WriteScaled(cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 255)));
  auto recording = MakeRecording();
  std::string error;
  ASSERT_TRUE(recording->Record(m_folder.Path(), cv::Size(1, 1), kSecond, &error)) << error;
  Run(500ms);
  const RecordingResult result = recording->Stop();
  const ProbedFile file = ProbeMedia(result.path);
  ASSERT_TRUE(file.readable);
  ASSERT_NE(file.Find("video"), nullptr);
  EXPECT_EQ(file.Find("video")->width, 4);
  EXPECT_EQ(file.Find("video")->height, 4);
  EXPECT_NEAR(file.Find("video")->duration, 0.5, 0.15);
  const std::string pixels = RunAndRead("ffmpeg -v error -i " + ShellQuote(result.path) +
                                        " -frames:v 1 -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
  ASSERT_EQ(pixels.size(), 48u);
  EXPECT_GT(static_cast<uint8_t>(pixels[2]), 200) << "the red camera picture, scaled up";
  EXPECT_LT(static_cast<uint8_t>(pixels[1]), 60);
}

// The encoder's line per wake ("%d is %5.5f", about a hundred lines a second) only when the
// verbose setting or the environment asks for it.
TEST_F(RecordFilesTest, EncoderLinePerWakeOnlyWhenVerbose) {
  m_output.Reset(cv::Size(64, 48));
  CScopedEnvironment environment;
  environment.Unset(kVerboseLogVariable);
  const auto wakeLines = [&](bool verbose) {
    const std::string log = m_folder.File("run.log");
    EXPECT_TRUE(OpenLog(log.c_str(), false));
    auto recording = MakeRecording(verbose);
    RecordFor(*recording, m_folder.Path(), 500ms);
    CloseLog();
    const std::string text = ReadText(log);
    size_t lines = 0;
    for (size_t at = text.find(" is "); at != std::string::npos; at = text.find(" is ", at + 1)) ++lines;
    return lines;
  };
  EXPECT_EQ(wakeLines(false), 0u);
  EXPECT_GT(wakeLines(true), 20u);
  environment.Set(kVerboseLogVariable, "1");
  EXPECT_GT(wakeLines(false), 20u);
  environment.Set(kVerboseLogVariable, "0");
  EXPECT_EQ(wakeLines(false), 0u);
}

}  // namespace
