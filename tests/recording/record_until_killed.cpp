// A recording that runs until the process is killed: RECORD_UNTIL_KILLED FOLDER [FORMAT] (avi,
// mp4 or webm; avi by default) prints the recording's path on standard output, then records a moving 640 × 480 picture and the tone
// forever, playing the window thread (the 10 ms clock). The kill test
// ends it with SIGKILL.
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "frame/AutoResetEvent.h"
#include "frame/LockedImage.h"
#include "recording/Recording.h"
#include "tests/recording/FakeSoundDevice.h"

using namespace vidorra;

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  CAutoResetEvent pace;
  CLockedImage output;
  output.Reset(cv::Size(640, 480));
  RecordingParts parts;
  parts.paceEvent = &pace;
  parts.output = &output;
  parts.makeSoundDevice = [] { return std::make_unique<test::CFakeSoundDevice>(true); };
  CRecording recording(parts);
  if (argc == 3) recording.SetFormat(RecordFormatFromName(argv[2]));
  std::string error;
  if (!recording.Record(argv[1], cv::Size(640, 480), std::time(nullptr), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", recording.GetPath().c_str());
  std::fflush(stdout);
  cv::Mat picture(480, 640, CV_8UC3);
  for (long tick = 0;; ++tick) {
    pace.Set();
    if (tick % 5 == 0) {
      picture.setTo(cv::Scalar(40, 90, 160));
      cv::circle(picture, cv::Point(static_cast<int>(tick % 640), 240), 60, cv::Scalar(250, 250, 250), -1);
      output.WriteScaled(picture);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
