#pragma once
// The picture and video decoders and the picture encoders of OpenCV's imgcodecs and videoio
// modules. Those two pull some two hundred libraries into a process (a GIS library among
// them), which cost about half a second and 30 MB at every start; so they live in a module of
// their own, libvidorra-media.so beside the program, loaded the first time a file camera or a
// snapshot needs it. No exception leaves the module: each call answers false instead.
// Any thread; the module stays loaded until the process ends.

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <vector>

namespace vidorra {

inline constexpr const char* kMediaModuleName = "libvidorra-media.so";

// A video file's decoder (cv::VideoCapture with FFmpeg). One thread at a time.
class IVideoDecoder {
 public:
  virtual ~IVideoDecoder() = default;
  virtual bool Open(const std::string& path) = 0;
  // The file's frame rate as the container says (0 when unknown).
  virtual double FramesPerSecond() = 0;
  // Decodes the next frame (Grab) and hands it out (Retrieve, BGR).
  virtual bool Grab() = 0;
  virtual bool Retrieve(cv::Mat& frame) = 0;
  virtual void Release() = 0;
};

// The module's calls (a plain table, the same in the module and in the program).
struct MediaCodecs {
  // Whether the file's first bytes name a picture format the decoder reads.
  bool (*isPicture)(const std::string& path);
  // The picture as a BGR image (cv::IMREAD_COLOR); false when it cannot be decoded.
  bool (*readPicture)(const std::string& path, cv::Mat& picture);
  // A new decoder (owned by the caller); null when none can be made.
  IVideoDecoder* (*makeVideoDecoder)();
  // The BGR picture as a file's bytes in the format its extension names (".jpg", ".png"),
  // at the encoder's default quality.
  bool (*encodePicture)(const char* extension, const cv::Mat& picture, std::vector<unsigned char>& bytes);
};

// The module's calls, loaded on the first call: from beside the running executable, else from
// where the build wrote it. Null when it cannot be loaded, with the reason in problem.
const MediaCodecs* LoadMediaCodecs(std::string* problem = nullptr);

// The symbol the module exports: its table.
extern "C" const MediaCodecs* VidorraMediaCodecs();

}  // namespace vidorra
