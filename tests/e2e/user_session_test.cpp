// A first session as a new user runs it: the built program started from its run folder on a
// virtual X server, with a video file as the camera and a sound server started here, driven
// only by real pointer events (xdotool). The user picks an overlay, drags it, paints a line,
// takes a snapshot, records five seconds, opens the recording from the list and closes the
// window. What the user would see is checked on screen grabs; the files are read back.
// The grabs stay in <build>/e2e-artefacts for a person to look at.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/recording/MediaProbe.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Window coordinates of what the user clicks (the window is moved to the screen's corner).
const cv::Rect kPreview(16, 101, 480, 360);  // the working image, shown 1:1
const cv::Point kRecordButton(104, 55), kStopButton(170, 55), kSnapButton(236, 55), kPaintButton(368, 55);
const cv::Point kCloseButton(909, 14);
const cv::Point kAnimationsCategory(580, 120);   // first row of the category list
const cv::Point kOnAirSignThumbnail(772, 250);   // eighth thumbnail: third row, second column
const cv::Point kFirstRecordedRow(135, 527);     // name column of the list's first row
// Where the "On Air" sign is drawn (working-image coordinates, from its package) and where the
// drag leaves it.
const cv::Rect kSignAtStart(350, 12, 120, 44);
const cv::Point kDrag(-200, 150);
const cv::Rect kSignAfterDrag = kSignAtStart + kDrag;
// The painted line (working-image coordinates) and a patch nothing touches.
const int kStrokeY = 320, kStrokeFromX = 40, kStrokeToX = 440;
const cv::Rect kStroke(60, kStrokeY - 2, 360, 5);
const cv::Rect kUntouched(20, 60, 120, 100);

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// The mean absolute difference of two pictures over rect, per channel value (0..255).
double MeanDifference(const cv::Mat& a, const cv::Mat& b, const cv::Rect& rect) {
  cv::Mat difference;
  cv::absdiff(a(rect), b(rect), difference);
  const cv::Scalar mean = cv::mean(difference);
  return (mean[0] + mean[1] + mean[2]) / 3.0;
}

// Files in folder whose name ends with suffix.
std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// text with its %XX escapes decoded (a file URL as the opener receives it).
std::string PercentDecoded(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class UserSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveMediaTools());
    ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v Xvfb >/dev/null"), 0)
        << "Xvfb and xdotool (scripts/setup-deps.sh) are needed";
    m_artefacts = std::string(VIDORRA_E2E_ARTEFACT_DIR);
    fs::remove_all(m_artefacts);
    fs::create_directories(m_artefacts);
    StartXServer();
    ASSERT_FALSE(m_display.empty()) << ReadText(m_home.File("xvfb.txt"));

    // The camera: the face photograph as a 640 × 480 video at 20 frames per second.
    m_clip = m_home.File("camera.avi");
    RunAndRead("ffmpeg -v error -loop 1 -i " + ShellQuote(std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png") +
               " -vf scale=640:480 -r 20 -t 3 -c:v mjpeg -q:v 3 " + ShellQuote(m_clip));
    ASSERT_TRUE(fs::exists(m_clip));

    // Opening a file goes through the desktop's opener: this one writes down what it was given.
    fs::create_directories(m_home.File("bin"));
    const std::string opener = m_home.File("bin/xdg-open");
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << ShellQuote(m_home.File("opened.txt")) << "\n";
    fs::permissions(opener, fs::perms::owner_all);
    m_env.Set("PATH", m_home.File("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    m_env.Set("DISPLAY", m_display);
    m_env.Set("QT_QPA_PLATFORM", "xcb");
    m_env.Set("XDG_CONFIG_HOME", m_home.File(".config"));
    m_env.Set("VIDORRA_CAMERAS", "Camera=" + m_clip);
  }

  void StartXServer() {
    // -displayfd: the server picks a free display and writes its number once it listens.
    ASSERT_TRUE(m_xserver.Start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                                m_home.File("xvfb.txt")));
    WaitFor(
        [&] {
          std::istringstream lines(ReadText(m_home.File("xvfb.txt")));
          for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) m_display = ":" + line;
          }
          return !m_display.empty();
        },
        10s);
  }

  // xdotool with the given arguments; its output.
  std::string Xdo(const std::string& arguments) { return RunAndRead("xdotool " + arguments + " 2>&1"); }
  void Click(cv::Point at, int repeat = 1) {
    Xdo("mousemove --window " + m_window + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
        " click --repeat " + std::to_string(repeat) + " --delay 80 1");
  }
  // Presses at from, moves to to in steps (so the program sees the motion) and releases.
  void Drag(cv::Point from, cv::Point to) {
    std::string command = "mousemove --window " + m_window + " " + std::to_string(from.x) + " " +
                          std::to_string(from.y) + " mousedown 1 sleep 0.2";
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
      const cv::Point at = from + (to - from) * i / kSteps;
      command += " mousemove --window " + m_window + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
                 " sleep 0.05";
    }
    Xdo(command + " mouseup 1");
  }
  cv::Point InPreview(cv::Point p) const { return p + kPreview.tl(); }

  // A grab of the screen kept as an artefact; the preview part of it (empty when grabbing failed).
  cv::Mat GrabPreview(const std::string& name) {
    const std::string path = m_artefacts + "/" + name + ".png";
    RunAndRead(ShellQuote(VIDORRA_CONTENT_GENERATOR) + " grab " + ShellQuote(path) + " 2>&1");
    const cv::Mat screen = cv::imread(path, cv::IMREAD_COLOR);
    if (screen.cols < kPreview.br().x || screen.rows < kPreview.br().y) return {};
    return screen(kPreview).clone();
  }

  std::string OutputFolder() const { return m_home.File("VelorinOutput"); }

  CTempFolder m_home;
  CScopedEnvironment m_env;
  CChildProcess m_xserver;
  std::string m_display, m_artefacts, m_clip, m_window;
};

TEST_F(UserSessionTest, EffectDragPaintSnapshotRecordOpenAndClose) {
  CSoundServer sound(m_home.Path());
  ASSERT_TRUE(sound.IsRunning()) << "pulseaudio (scripts/setup-deps.sh) is needed";

  // Started from its run folder, as the user starts it.
  CChildProcess program;
  ASSERT_TRUE(program.Start({"/bin/sh", "-c", "cd " + ShellQuote(VIDORRA_RUN_DIR) + " && exec ./vidorra"},
                            m_home.File("vidorra-output.txt")));
  ASSERT_TRUE(WaitFor(
      [&] {
        m_window = Xdo("search --onlyvisible --name '^Vidorra [0-9]'");
        m_window = m_window.substr(0, m_window.find('\n'));
        return !m_window.empty() && m_window.find_first_not_of("0123456789") == std::string::npos;
      },
      20s))
      << "no window; the program said: " << ReadText(m_home.File("vidorra-output.txt"));
  Xdo("windowmove " + m_window + " 0 0");

  // The camera's picture arrives in the preview.
  cv::Mat plain;
  ASSERT_TRUE(WaitFor(
      [&] {
        plain = GrabPreview("01-started");
        return !plain.empty() && cv::mean(plain)[1] > 20.0;
      },
      15s))
      << "the preview stays dark";

  // A thumbnail click puts the sign over the picture.
  Click(kAnimationsCategory);
  std::this_thread::sleep_for(500ms);
  Click(kOnAirSignThumbnail);
  cv::Mat withSign;
  ASSERT_TRUE(WaitFor(
      [&] {
        withSign = GrabPreview("02-effect");
        return !withSign.empty() && MeanDifference(withSign, plain, kSignAtStart) > 30.0;
      },
      5s))
      << "the sign did not appear where its package puts it";
  EXPECT_LT(MeanDifference(withSign, plain, kUntouched), 2.0);

  // Dragged by the pointer, the sign follows it.
  const cv::Point signMiddle = (kSignAtStart.tl() + kSignAtStart.br()) / 2;
  Drag(InPreview(signMiddle), InPreview(signMiddle + kDrag));
  std::this_thread::sleep_for(500ms);
  const cv::Mat dragged = GrabPreview("03-dragged");
  ASSERT_FALSE(dragged.empty());
  EXPECT_GT(MeanDifference(dragged, plain, kSignAfterDrag), 30.0) << "the sign is not where it was dragged";
  EXPECT_LT(MeanDifference(dragged, plain, kSignAtStart), 8.0) << "the sign stayed behind";

  // Paint mode: a stroke across the lower part of the picture.
  Click(kPaintButton);
  std::this_thread::sleep_for(300ms);
  Drag(InPreview({kStrokeFromX, kStrokeY}), InPreview({kStrokeToX, kStrokeY}));
  std::this_thread::sleep_for(500ms);
  const cv::Mat painted = GrabPreview("04-painted");
  ASSERT_FALSE(painted.empty());
  EXPECT_GT(MeanDifference(painted, plain, kStroke), 30.0) << "no paint along the stroke";
  EXPECT_LT(MeanDifference(painted, plain, kUntouched), 2.0);

  // A snapshot holds what the preview shows (the snapshot is larger; compared at preview size).
  Click(kSnapButton);
  std::vector<std::string> snapshots;
  ASSERT_TRUE(WaitFor([&] { return !(snapshots = FilesEndingWith(OutputFolder(), ".jpg")).empty(); }, 5s))
      << "no snapshot in " << OutputFolder();
  ASSERT_EQ(snapshots.size(), 1u);
  std::this_thread::sleep_for(300ms);  // written completely
  const cv::Mat snapshot = cv::imread(snapshots[0], cv::IMREAD_COLOR);
  ASSERT_FALSE(snapshot.empty()) << snapshots[0];
  EXPECT_EQ(snapshot.cols * 3, snapshot.rows * 4);
  cv::Mat snapshotSmall;
  cv::resize(snapshot, snapshotSmall, kPreview.size(), 0, 0, cv::INTER_AREA);
  const cv::Rect whole({0, 0}, kPreview.size());
  EXPECT_LT(MeanDifference(snapshotSmall, painted, whole), 6.0);
  EXPECT_GT(MeanDifference(snapshotSmall, plain, kStroke), 30.0);
  EXPECT_GT(MeanDifference(snapshotSmall, plain, kSignAfterDrag), 30.0);

  // Five seconds of recording, then Stop: the list gains a row for the file.
  Click(kRecordButton);
  std::this_thread::sleep_for(5500ms);
  GrabPreview("05-recording");
  Click(kStopButton);
  std::vector<std::string> recordings;
  ASSERT_TRUE(WaitFor([&] { return !(recordings = FilesEndingWith(OutputFolder(), ".avi")).empty(); }, 5s));
  ASSERT_EQ(recordings.size(), 1u);
  std::this_thread::sleep_for(500ms);
  GrabPreview("06-recorded");
  const ProbedFile file = ProbeMedia(recordings[0]);
  ASSERT_TRUE(file.readable) << recordings[0];
  const ProbedStream* video = file.Find("video");
  const ProbedStream* audio = file.Find("audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr) << "the recording has no sound";
  EXPECT_EQ(video->width, 640);
  EXPECT_EQ(video->height, 480);
  EXPECT_GT(video->duration, 4.5);
  EXPECT_LT(video->duration, 8.0);
  EXPECT_NEAR(audio->duration, video->duration, 0.5);
  EXPECT_NEAR(DominantFrequency(recordings[0]), 440.0, 5.0);
  // Its pictures are the processed ones: sign and paint included.
  const std::string frame = m_home.File("frame.png");
  RunAndRead("ffmpeg -v error -ss 2 -i " + ShellQuote(recordings[0]) + " -frames:v 1 " + ShellQuote(frame));
  cv::Mat frameSmall;
  const cv::Mat recorded = cv::imread(frame, cv::IMREAD_COLOR);
  ASSERT_FALSE(recorded.empty());
  cv::resize(recorded, frameSmall, kPreview.size(), 0, 0, cv::INTER_AREA);
  EXPECT_LT(MeanDifference(frameSmall, snapshotSmall, whole), 8.0);

  // A double click on the row opens the file with the desktop's opener.
  Click(kFirstRecordedRow, 2);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(m_home.File("opened.txt")); }, 5s)) << "nothing was opened";
  const std::string opened = PercentDecoded(ReadText(m_home.File("opened.txt")));
  EXPECT_NE(opened.find(fs::path(recordings[0]).filename().string()), std::string::npos) << opened;

  // The close button ends the program cleanly.
  Click(kCloseButton);
  ASSERT_TRUE(program.WaitExit(10s)) << "the program did not end after the close button";
  EXPECT_TRUE(WIFEXITED(program.ExitStatus()));
  EXPECT_EQ(WEXITSTATUS(program.ExitStatus()), 0);
  // The recording is still whole after the exit.
  EXPECT_TRUE(ProbeMedia(recordings[0]).readable);
}

}  // namespace
}  // namespace vidorra::test
