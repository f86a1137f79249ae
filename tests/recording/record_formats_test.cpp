// Every recording format, five seconds from a file camera (a 16:9 clip) with the tone as the
// microphone, read back with ffprobe: the container, both codecs, the camera's own size, 20
// pictures a second, the length, and the sound starting and ending with the pictures. Also
// the snapshot formats and the format names kept in the settings.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "capture/FileSource.h"
#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "recording/Recording.h"
#include "recording/Snapshot.h"
#include "tests/recording/FakeSoundDevice.h"
#include "tests/recording/MediaProbe.h"
#include "tests/support/TempFolder.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

// Turns each row of the table below into a test that records live and reads the file back.
// Pictures go from the clip through the camera source into the shared output image, and the
// recording takes them from there at the pace of the event the loop sets. The image gets its size
// before Record, and the probes wait for Stop, which hands over the path. The event and the image
// are lent by pointer, so they are declared before the recording and outlive it. The other tests
// need no recording: they check names and saved pictures.
struct FormatCase {
  RecordFormat format;
  const char* extension;
  const char* container;  // ffprobe's format_name
  const char* videoCodec;
  const char* audioCodec;
};

const FormatCase kFormatCases[] = {
    {RecordFormat::Avi, ".avi", "avi", "mpeg4", "mp3"},
    {RecordFormat::Mp4, ".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
    {RecordFormat::WebM, ".webm", "matroska,webm", "vp9", "opus"},
};

// The first timestamp of each stream, from the packets (seconds).
std::pair<double, double> StartTimes(const std::string& path) {
  // Asks for a single packet of one stream, so the file is not read to its end. No output, as for
  // a stream that is missing, gives -1.
  const auto first = [&](const char* stream) {
    const std::string text = RunAndRead("ffprobe -v error -select_streams " + std::string(stream) +
                                        " -show_entries packet=pts_time -read_intervals %+#1 -of csv=p=0 " +
                                        ShellQuote(path) + " 2>/dev/null");
    return text.empty() ? -1.0 : std::atof(text.c_str());
  };
  return {first("v:0"), first("a:0")};
}

class RecordFormatsTest : public ::testing::TestWithParam<FormatCase> {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no format is blamed for missing
  // tools.
  void SetUp() override { ASSERT_TRUE(HaveMediaTools()); }
  CTempFolder m_folder;
};

TEST_P(RecordFormatsTest, FiveSecondsFromAFileCameraReadBack) {
  const FormatCase& c = GetParam();
  // A 16:9 camera: a moving test pattern of 640 × 360 at 25 pictures a second.
  const std::string clip = m_folder.File("camera.mkv");
  // The clip lasts 2 s and the recording 5 s: whenever no new picture comes, the output image
  // keeps the last one and the file must still reach its full length.
  RunAndRead("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=2 -c:v mjpeg " +
             ShellQuote(clip) + " 2>&1");
  CFileSource camera(clip);
  ASSERT_TRUE(camera.Open()) << camera.OpenProblem();
  ASSERT_EQ(camera.GetFrameSize(), cv::Size(640, 360));

  CAutoResetEvent pace;
  CLockedImage output;
  output.Reset(camera.GetFrameSize());
  RecordingParts parts;
  parts.paceEvent = &pace;
  parts.output = &output;
  parts.makeSoundDevice = [] { return std::make_unique<CFakeSoundDevice>(true); };
  CRecording recording(parts);
  recording.SetFormat(c.format);
  EXPECT_EQ(recording.GetFormat(), c.format);
  const std::string outFolder = m_folder.File("out");
  std::string error;
  // Nothing here makes the out folder, so Record has to.
  ASSERT_TRUE(recording.Record(outFolder, camera.GetFrameSize(), std::time(nullptr), &error)) << error;
  cv::Mat frame(camera.GetFrameSize(), CV_8UC3);
  const auto end = std::chrono::steady_clock::now() + 5s;
  for (int tick = 0; std::chrono::steady_clock::now() < end; ++tick) {
    pace.Set();
    // Every fifth tick of 10 ms asks for a picture, about 20 times a second, and the wait of 0 ms
    // keeps a late camera from holding up the pace.
    if (tick % 5 == 0 && camera.ReadFrame(frame, 0ms)) output.WriteScaled(frame);
    std::this_thread::sleep_for(10ms);
  }
  const RecordingResult result = recording.Stop();
  ASSERT_FALSE(result.failed) << result.message;
  EXPECT_EQ(result.name.substr(result.name.size() - std::string(c.extension).size()), c.extension);

  ProbedRecording probed;
  ASSERT_TRUE(ProbeVideoAndSound(result.path, probed)) << result.path;
  EXPECT_EQ(probed.file.format, c.container);
  EXPECT_EQ(probed.video->codec, c.videoCodec);
  EXPECT_EQ(probed.audio->codec, c.audioCodec);
  EXPECT_EQ(probed.video->width, 640);
  EXPECT_EQ(probed.video->height, 360);
  // 20 is the recording's own rate; the camera's 25 must not show through.
  EXPECT_NEAR(probed.video->frameRate, 20.0, 1e-6);
  EXPECT_NEAR(probed.video->duration, 5.0, 0.6);
  EXPECT_EQ(probed.audio->sampleRate, 48000);
  EXPECT_EQ(probed.audio->channels, 2);
  // The sound starts with the pictures (Opus's priming samples sit a few milliseconds before
  // zero) and ends with them, give or take the quarter-second blocks the microphone delivers.
  const auto [videoStart, audioStart] = StartTimes(result.path);
  // These bounds must come first: were both streams unreadable, StartTimes would give -1 twice and
  // the comparison below would pass.
  ASSERT_GE(videoStart, 0.0);
  ASSERT_GE(audioStart, -0.05);
  EXPECT_NEAR(audioStart, videoStart, 0.2);
  EXPECT_NEAR(probed.audio->duration, probed.video->duration, 0.5);
  EXPECT_NEAR(DominantFrequency(result.path), 440.0, 5.0);
}

// The format's name becomes the end of the test's name, where GoogleTest takes only letters,
// digits and underscores, each name once.
INSTANTIATE_TEST_SUITE_P(Formats, RecordFormatsTest, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(RecordFormatName(info.param.format));
                         });

TEST(RecordFormatNames, ExtensionsAndSettingsWords) {
  for (const FormatCase& c : kFormatCases) {
    EXPECT_STREQ(RecordFormatExtension(c.format), c.extension);
    EXPECT_EQ(RecordFormatFromName(RecordFormatName(c.format)), c.format);
    EXPECT_EQ(RecordingFileName("2011-05-04 17-03-09", c.format), std::string("2011-05-04 17-03-09") + c.extension);
  }
  // Upper case and a leading dot are accepted; an empty or unknown word falls back to AVI, so a
  // damaged setting still gives a usable format.
  EXPECT_EQ(RecordFormatFromName("MP4"), RecordFormat::Mp4);
  EXPECT_EQ(RecordFormatFromName(".webm"), RecordFormat::WebM);
  EXPECT_EQ(RecordFormatFromName(""), RecordFormat::Avi);
  EXPECT_EQ(RecordFormatFromName("mkv"), RecordFormat::Avi);
  EXPECT_EQ(SnapshotFormatFromName("PNG"), SnapshotFormat::Png);
  EXPECT_EQ(SnapshotFormatFromName("gif"), SnapshotFormat::Jpeg);
  EXPECT_EQ(SnapshotFormatFromName(SnapshotFormatName(SnapshotFormat::Png)), SnapshotFormat::Png);
}

TEST(SnapshotFormats, PngKeepsEveryPixelAndJpegIsTheDefault) {
  CTempFolder folder;
  cv::Mat picture(90, 160, CV_8UC3, cv::Scalar(10, 200, 30));
  picture(cv::Rect(0, 0, 40, 90)).setTo(cv::Scalar(250, 5, 120));
  const SnapshotResult png = SaveSnapshot(folder.Path(), picture, std::time(nullptr), SnapshotFormat::Png);
  ASSERT_TRUE(png.saved) << png.error;
  EXPECT_EQ(png.name.substr(png.name.size() - 4), ".png");
  // Read as stored, with no conversion. A file that cannot be read gives an empty picture, which
  // the size check stops before cv::norm meets unequal sizes.
  const cv::Mat back = cv::imread(png.path, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(back.size(), picture.size());
  EXPECT_EQ(cv::norm(back, picture, cv::NORM_INF), 0.0);
  const SnapshotResult jpeg = SaveSnapshot(folder.Path(), picture, std::time(nullptr));
  ASSERT_TRUE(jpeg.saved) << jpeg.error;
  EXPECT_EQ(jpeg.name.substr(jpeg.name.size() - 4), ".jpg");
  // A JPEG file begins with the bytes ff d8 ff, so the content is checked and not only the name.
  EXPECT_EQ(RunAndRead("head -c 3 " + ShellQuote(jpeg.path) + " | od -An -tx1 | tr -d ' \\n'"), "ffd8ff");
}

}  // namespace
