// vidorra-render: runs pictures and videos through Vidorra's effects without a window.
#include <opencv2/core/utils/logger.hpp>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/render/OfflineRenderer.h"

namespace {

const char* const kUsage =
    "usage: vidorra-render [--effect PKG.eft]... [--frames N] [--fps F] [--seed S] "
    "[--audio SOUND.wav] [--face-finder classic|neural] [--format avi|mp4|webm] INPUT OUTPUT\n"
    "  INPUT   a picture (png, jpg, bmp) or a video file\n"
    "  OUTPUT  .png/.jpg/.bmp (a name with %d, %03d... gets every frame, otherwise the last),\n"
    "          .yuv (every frame as raw I420, one after another),\n"
    "          or a video as the program records them, at --fps (20 by default): .avi (MPEG-4\n"
    "          and MP3), .mp4 (H.264 and AAC) or .webm (VP9 and Opus); with --audio, the sound\n"
    "          of SOUND.wav, 48 kHz 16-bit stereo, cut or padded to the video's length\n"
    "  --format  the video format for an OUTPUT whose name does not end in .avi, .mp4 or\n"
    "          .webm (a name that does must agree with it)\n"
    "  --face-finder  what finds the faces for face effects: neural (the default; the classic\n"
    "          one stands in when its model file is missing) or classic\n";

// The half-written output a stopped run leaves (OUTPUT.part), removed on SIGINT and SIGTERM
// before the signal ends the process as usual. Written before the handlers are set.
char g_partPath[4096];

void RemovePartAndEnd(int number) {
  ::unlink(g_partPath);  // async-signal-safe; nothing there is fine
  std::signal(number, SIG_DFL);
  std::raise(number);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Errors are reported as one line of our own; OpenCV's warnings and the encoders' notes (the
  // VP9 encoder names its version) would only add noise.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
  av_log_set_level(AV_LOG_QUIET);
  vidorra::RenderOptions options;
  vidorra::RenderResult result = vidorra::ParseRenderArguments(arguments, options);
  const std::string part = options.outputPath + ".part";
  if (result.status == vidorra::kRenderOk && part.size() < sizeof g_partPath) {
    std::memcpy(g_partPath, part.c_str(), part.size() + 1);
    std::signal(SIGINT, RemovePartAndEnd);
    std::signal(SIGTERM, RemovePartAndEnd);
  }
  if (result.status == vidorra::kRenderOk) {
    options.showProgress = ::isatty(STDERR_FILENO) != 0;
    result = vidorra::Render(options);
  }
  if (result.status == vidorra::kRenderOk && !result.note.empty()) std::fprintf(stderr, "%s\n", result.note.c_str());
  if (result.status != vidorra::kRenderOk) {
    // One line, whatever the paths in it hold.
    std::replace_if(result.error.begin(), result.error.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    std::fprintf(stderr, "%s\n", result.error.c_str());
  }
  return result.status;
}
