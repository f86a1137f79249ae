// A recording in progress when its camera fails (unplugged, or a stream that keeps failing):
// the recording goes on with the last picture to the end, and its file stays valid.

#include <gtest/gtest.h>

#include <opencv2/videoio.hpp>

#include <chrono>
#include <cerrno>
#include <ctime>
#include <thread>

#include "capture/WebcamCapture.h"
#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "recording/Recording.h"
#include "tests/capture/EmulatedV4l2.h"
#include "tests/recording/MediaProbe.h"

namespace vidorra::test {
namespace {

using namespace std::chrono_literals;

// The mean colour of the last frame of the video at path (empty when it cannot be read).
cv::Scalar LastFrameColour(const std::string& path) {
  cv::VideoCapture reader(path, cv::CAP_FFMPEG);
  cv::Mat frame, last;
  while (reader.read(frame)) frame.copyTo(last);
  return last.empty() ? cv::Scalar() : cv::mean(last);
}

TEST(RecordingCameraFault, TheRecordingGoesOnWithTheLastPictureAndItsFileStaysValid) {
  ASSERT_TRUE(HaveMediaTools());
  enum class EFault { Unplug, StreamErrors };
  for (const EFault fault : {EFault::Unplug, EFault::StreamErrors}) {
    SCOPED_TRACE(fault == EFault::Unplug ? "unplugged" : "stream errors");
    CEmulatedV4l2 v4l2;
    const std::string node = v4l2.Plug(0, SEmulatedCamera{});
    CWebcamCapture camera;
    int lostReports = 0;
    camera.SetLostCallback([&](const std::string&) { ++lostReports; });
    ASSERT_TRUE(camera.Open(0, v4l2.Context()));

    CAutoResetEvent pace;
    CLockedImage output;
    output.Reset(cv::Size(camera.GetWidth(), camera.GetHeight()));
    RecordingParts parts;
    parts.paceEvent = &pace;
    parts.output = &output;
    parts.makeSoundDevice = [] { return std::unique_ptr<ISoundDevice>(); };  // no microphone
    CRecording recording(parts);
    CTempFolder folder;
    std::string error;
    ASSERT_TRUE(recording.Record(folder.Path(), output.GetSize(), std::time(nullptr), &error)) << error;

    // The frame thread's part (a grab every 50 ms into the output image) and the window's
    // 10 ms encoder clock, for 1.5 s; the camera fails after 0.5 s.
    cv::Scalar lastColour;
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    for (int tick = 0; std::chrono::steady_clock::now() - start < 1500ms; ++tick) {
      pace.Set();
      if (tick % 5 == 0) {
        if (const cv::Mat* frame = camera.GrabFrame()) {
          output.WriteScaled(*frame);
          lastColour = cv::mean(*frame);
        }
      }
      if (!failed && std::chrono::steady_clock::now() - start > 500ms) {
        failed = true;
        if (fault == EFault::Unplug) {
          v4l2.Unplug(node);
        } else {
          v4l2.FailDequeues(node, 1000, EIO);
        }
      }
      std::this_thread::sleep_for(10ms);
    }
    const RecordingResult result = recording.Stop();
    EXPECT_EQ(lostReports, 1);
    EXPECT_FALSE(result.failed);
    const ProbedFile file = ProbeMedia(result.path);
    ASSERT_TRUE(file.readable);
    const ProbedStream* video = file.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_GT(video->duration, 1.2);  // pictures to the end, not only up to the fault
    const cv::Scalar last = LastFrameColour(result.path);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(last[c], lastColour[c], 12.0) << "channel " << c;
  }
}

}  // namespace
}  // namespace vidorra::test
