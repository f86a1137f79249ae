// File sources: reading the camera list, pictures as still frames, and videos played by the
// clock from Open, looping at their end.

#include "capture/FileSource.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CaptureTestFiles.h"

namespace vidorra {
namespace {

TEST(CameraList, SplitsEntriesIntoNamesAndPaths) {
  struct Case {
    const char* list;
    std::vector<std::pair<std::string, std::string>> expected;  // name, path
  };
  const Case cases[] = {
      {"", {}},
      {"Desk=/tmp/a.png;Clip=/tmp/b.avi", {{"Desk", "/tmp/a.png"}, {"Clip", "/tmp/b.avi"}}},
      {";;Desk=/tmp/a.png;", {{"Desk", "/tmp/a.png"}}},
      {" Desk = /tmp/a.png ; Clip=/tmp/b.avi", {{"Desk", "/tmp/a.png"}, {"Clip", "/tmp/b.avi"}}},
      {"/tmp/a.png", {{"/tmp/a.png", "/tmp/a.png"}}},
      {"=/tmp/a.png", {{"/tmp/a.png", "/tmp/a.png"}}},
      {"Odd=/tmp/x=1.png", {{"Odd", "/tmp/x=1.png"}}},
      {"Nothing=", {{"Nothing", ""}}},
  };
  for (const Case& c : cases) {
    const std::vector<SCaptureSourceInfo> sources = ParseCameraList(c.list);
    ASSERT_EQ(sources.size(), c.expected.size()) << c.list;
    for (size_t i = 0; i < sources.size(); ++i) {
      EXPECT_EQ(sources[i].eKind, SCaptureSourceInfo::EKind::File);
      EXPECT_EQ(sources[i].strName, c.expected[i].first) << c.list;
      EXPECT_EQ(sources[i].strPath, c.expected[i].second) << c.list;
    }
  }
}

// A video of 5 frames at 10 frames a second, played on a clock the test sets.
class VideoFileSource : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strPath = m_folder.File("clip.avi");
    ASSERT_TRUE(test::WriteTestVideo(m_strPath, cv::Size(320, 240), 5, 10.0));
  }
  // The index of the frame the source gives at t seconds after Open.
  int FrameAt(CFileSource& source, double t) {
    m_now = m_opened + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(t));
    cv::Mat frame(source.GetFrameSize(), CV_8UC3, cv::Scalar(0, 0, 0));
    if (!source.ReadFrame(frame, std::chrono::milliseconds(0))) return -2;
    return test::FrameIndexOf(frame);
  }

  test::CTempFolder m_folder;
  std::string m_strPath;
  const std::chrono::steady_clock::time_point m_opened = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
  std::chrono::steady_clock::time_point m_now = m_opened;
  CaptureClock m_clock = [this] { return m_now; };
};

TEST_F(VideoFileSource, GivesTheFrameDueNowAndLoops) {
  CFileSource source(m_strPath, m_clock);
  ASSERT_TRUE(source.Open());
  EXPECT_TRUE(source.IsVideo());
  EXPECT_NEAR(source.GetFramesPerSecond(), 10.0, 0.01);
  EXPECT_EQ(source.GetFrameSize(), cv::Size(320, 240));
  // Times in the middle of frames: t · 10 frames a second, modulo 5 frames.
  struct Step {
    double t;
    int frame;
  };
  const Step steps[] = {
      {0.0, 0},  {0.05, 0}, {0.25, 2}, {0.25, 2}, {0.45, 4},   // the first pass
      {0.55, 0}, {0.75, 2},                                    // the end found, looped
      {1.05, 0}, {1.15, 1}, {1.35, 3},                         // the length known
      {10.35, 3},                                              // many passes at once
      {10.45, 4}, {10.55, 0},
  };
  for (const Step& step : steps) EXPECT_EQ(FrameAt(source, step.t), step.frame) << "t = " << step.t;
}

TEST_F(VideoFileSource, PicturesAreStillFramesAndUnreadableFilesDoNotOpen) {
  const std::string picturePath = std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png";
  const cv::Mat expected = cv::imread(picturePath, cv::IMREAD_COLOR);
  ASSERT_FALSE(expected.empty());
  CFileSource picture(picturePath, m_clock);
  ASSERT_TRUE(picture.Open());
  EXPECT_FALSE(picture.IsVideo());
  EXPECT_EQ(picture.GetFrameSize(), expected.size());
  picture.SetRequestedSize({640, 480});  // a file offers its own size only
  EXPECT_EQ(picture.GetOfferedSizes(), std::vector<cv::Size>{expected.size()});
  for (double t : {0.0, 5.0}) {
    m_now = m_opened + std::chrono::seconds(int(t));
    cv::Mat frame(expected.size(), CV_8UC3, cv::Scalar(0, 0, 0));
    ASSERT_TRUE(picture.ReadFrame(frame, std::chrono::milliseconds(0)));
    EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0.0);
  }

  // A missing file, a folder, a file that is neither a picture nor a video, a cut-off picture.
  std::ofstream(m_folder.File("notes.txt")) << "not a picture";
  {
    std::ifstream in(picturePath, std::ios::binary);
    std::vector<char> head(200);
    in.read(head.data(), std::streamsize(head.size()));
    std::ofstream(m_folder.File("cut.png"), std::ios::binary).write(head.data(), std::streamsize(head.size()));
  }
  for (const std::string& path : {m_folder.File("missing.png"), m_folder.File(""), m_folder.File("notes.txt"),
                                  m_folder.File("cut.png")}) {
    CFileSource missing(path, m_clock);
    EXPECT_FALSE(missing.Open()) << path;
    EXPECT_EQ(missing.GetFrameSize(), cv::Size()) << path;
    cv::Mat frame(2, 2, CV_8UC3);
    EXPECT_FALSE(missing.ReadFrame(frame, std::chrono::milliseconds(0))) << path;
  }
}

// A camera whose file goes away is lost once, as an unplugged camera is, and does not try to
// reopen the file on every grab.
TEST_F(VideoFileSource, ASourceWhoseFileIsRemovedIsLost) {
  const std::string picturePath = m_folder.File("still.png");
  std::filesystem::copy_file(std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png", picturePath);
  for (const std::string& path : {m_strPath, picturePath}) {
    m_now = m_opened;
    CFileSource source(path, m_clock);
    ASSERT_TRUE(source.Open()) << path;
    const cv::Size size = source.GetFrameSize();
    EXPECT_NE(FrameAt(source, 0.0), -2) << path;
    ASSERT_TRUE(std::filesystem::remove(path));
    EXPECT_NE(FrameAt(source, 0.15), -2) << path << ": the last look was less than a second ago";
    EXPECT_TRUE(source.LostReason().empty()) << path;
    EXPECT_EQ(FrameAt(source, 1.05), -2) << path;
    EXPECT_EQ(source.LostReason(), "the camera's file was removed") << path;
    EXPECT_EQ(source.GetFrameSize(), size) << path;
    // Put back, the file is not read again: the source stays lost until it is opened anew.
    if (path == m_strPath) {
      ASSERT_TRUE(test::WriteTestVideo(m_strPath, cv::Size(320, 240), 5, 10.0));
    }
    EXPECT_EQ(FrameAt(source, 2.05), -2) << path;
    EXPECT_EQ(source.LostReason(), "the camera's file was removed") << path;
  }
}

// A video replaced by something that is not one is lost at the loop, when it is reopened.
TEST_F(VideoFileSource, AVideoThatCannotBeReopenedAtTheLoopIsLost) {
  CFileSource source(m_strPath, m_clock);
  ASSERT_TRUE(source.Open());
  EXPECT_EQ(FrameAt(source, 0.45), 4);
  std::filesystem::remove(m_strPath);
  std::ofstream(m_strPath) << "not a video any more";
  EXPECT_EQ(FrameAt(source, 0.55), -2);
  EXPECT_EQ(source.LostReason(), "the camera's file cannot be read any more");
  EXPECT_EQ(FrameAt(source, 0.65), -2);
}

}  // namespace
}  // namespace vidorra
