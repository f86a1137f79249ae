// vidorra-camera-feed PICTURE [SECONDS]: offers PICTURE, with a bar that moves every frame, as
// the "Vidorra" PipeWire camera node, and nothing else of the program (no window, no Qt): what
// the browser test streams. Prints one line per state change of the node and, at the end, the
// frames it handed out. Ends after SECONDS (default: until SIGTERM or SIGINT).

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "frame/LockedImage.h"
#include "output/VirtualCamera.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop.store(true); }

const char* StateName(vidorra::EVirtualCameraState state) {
  switch (state) {
    case vidorra::EVirtualCameraState::kStopped:
      return "stopped";
    case vidorra::EVirtualCameraState::kOffered:
      return "offered";
    case vidorra::EVirtualCameraState::kStreaming:
      return "streaming";
    case vidorra::EVirtualCameraState::kFailed:
      return "failed";
  }
  return "?";
}

class CPrintEvents : public vidorra::IVirtualCameraEvents {
 public:
  void OnVirtualCameraState(vidorra::EVirtualCameraState state, const std::string& problem) override {
    std::printf("state %s%s%s\n", StateName(state), problem.empty() ? "" : ": ", problem.c_str());
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vidorra-camera-feed PICTURE [SECONDS]\n");
    return 2;
  }
  const cv::Mat picture = cv::imread(argv[1], cv::IMREAD_COLOR);
  if (picture.empty()) {
    std::fprintf(stderr, "vidorra-camera-feed: cannot read %s\n", argv[1]);
    return 1;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 0.0;
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);

  vidorra::CLockedImage image;
  image.WriteScaled(picture);
  CPrintEvents events;
  vidorra::CVirtualCamera camera(image);
  camera.SetEvents(&events);
  if (!camera.Start()) return 1;

  const auto start = std::chrono::steady_clock::now();
  cv::Mat frame;
  for (int tick = 0; !g_stop.load(); ++tick) {
    if (seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) break;
    picture.copyTo(frame);
    const int x = (tick * 8) % frame.cols;
    cv::rectangle(frame, cv::Rect(x, 0, 16, frame.rows), cv::Scalar(0, 255, 255), cv::FILLED);
    image.WriteScaled(frame);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 / vidorra::kVirtualCameraFps));
  }
  camera.Stop();
  std::printf("frames sent %llu\n", static_cast<unsigned long long>(camera.GetFramesSent()));
  return 0;
}
