#pragma once
// The offline renderer: runs a picture or a video through the same effect engine as the live
// program (scale to the working size, ApplyFrame, scale back) and writes pictures or raw I420.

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
  std::string audioPath;  // the sound of an .avi output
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
// kRenderUsageError and the message.
RenderResult ParseRenderArguments(const std::vector<std::string>& arguments, RenderOptions& options);

RenderResult Render(const RenderOptions& options);

// For a picture output name: true when it holds exactly one integer conversion ("%d", "%03d",
// "%5d"...; "%%" is a literal percent sign) and no other conversion. Sets the name of frame k.
bool IsNumberedPattern(const std::string& pattern);
std::string NumberedName(const std::string& pattern, int frameIndex);

}  // namespace vidorra
