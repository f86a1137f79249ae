#pragma once
// The offline renderer: runs a picture or a video through the same effect engine as the live
// program (scale to the working size, ApplyFrame, scale back) and writes pictures or raw I420.

#include <cstdint>
#include <string>
#include <vector>

#include "effects/manager/FaceFinder.h"

namespace vidorra {

struct RenderOptions {
  std::vector<std::string> effectPaths;  // loaded in order, appended
  int frameLimit = -1;                   // −1: 1 for a picture, the whole video otherwise
  double framesPerSecond = 20.0;         // frame k is rendered at k × 1000 / fps ms
  bool hasSeed = false;
  unsigned seed = 0;
  std::string audioPath;  // the sound of a video output
  std::string formatName;  // --format: "avi", "mp4" or "webm"; empty: the output name's extension says
  std::string inputPath;
  std::string outputPath;
  bool showProgress = false;  // a progress line on stderr
  FaceFinderKind faceFinder = kDefaultFaceFinder;
};

// Exit statuses of the renderer.
inline constexpr int kRenderOk = 0;
inline constexpr int kRenderUsageError = 1;
inline constexpr int kRenderEffectError = 2;
inline constexpr int kRenderInputError = 3;
inline constexpr int kRenderOutputError = 4;

struct RenderResult {
  int status = kRenderOk;
  std::string error;  // one line, without a line end; empty on success
  std::string note;   // on success, one line worth telling (the face finder that had to stand in)
  int framesWritten = 0;
};

// Parses the command line (without the program name). On failure the result carries
// kRenderUsageError and the message (also for a --format other than avi, mp4 or webm).
RenderResult ParseRenderArguments(const std::vector<std::string>& arguments, RenderOptions& options);

RenderResult Render(const RenderOptions& options);

// A frame rate as the fraction num / den frames per second, both at most 65,535 (what the
// video encoder takes). One rate times the pictures of an .avi, the effects' clock and the
// sound slices, so the sound is cut exactly to the pictures.
struct FrameRate {
  int num = 20;
  int den = 1;
};
// The closest such fraction to framesPerSecond (its continued fraction, cut where a term would
// pass 65,535): 29.97 gives 2997 / 100, 1 / 3 gives 1 / 3, 12.3456 gives 7716 / 625.
FrameRate ExactFrameRate(double framesPerSecond);
// The time of frame in units of unitsPerSecond (sound samples, milliseconds), rounded down:
// frame × unitsPerSecond × den / num.
int64_t TimeOfFrame(int64_t frame, int64_t unitsPerSecond, FrameRate rate);

// For a picture output name: true when it holds exactly one integer conversion ("%d", "%03d",
// "%5d"...; "%%" is a literal percent sign) and no other conversion. Sets the name of frame k.
bool IsNumberedPattern(const std::string& pattern);
std::string NumberedName(const std::string& pattern, int frameIndex);

}  // namespace vidorra
