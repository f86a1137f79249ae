// libvidorra-media.so: OpenCV's picture and video decoders and picture encoders behind the table
// of capture/MediaCodecs.h, loaded by the program when first needed.

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <exception>

#include "capture/MediaCodecs.h"

namespace vidorra {
namespace {

class CVideoDecoder final : public IVideoDecoder {
 public:
  // OpenCV may throw, and the caller is on the other side of a module boundary, so each method
  // turns an exception into its plain failure value.
  bool Open(const std::string& path) override {
    try {
      return m_video.open(path, cv::CAP_FFMPEG);
    } catch (const std::exception&) {
      return false;
    }
  }
  double FramesPerSecond() override {
    try {
      return m_video.get(cv::CAP_PROP_FPS);
    } catch (const std::exception&) {
      // 0 is the interface's value for an unknown rate, so a failed query looks like a container
      // without one.
      return 0;
    }
  }
  bool Grab() override {
    try {
      return m_video.grab();
    } catch (const std::exception&) {
      return false;
    }
  }
  bool Retrieve(cv::Mat& frame) override {
    try {
      return m_video.retrieve(frame);
    } catch (const std::exception&) {
      return false;
    }
  }
  void Release() override {
    try {
      m_video.release();
    } catch (const std::exception&) {
    }
  }

 private:
  cv::VideoCapture m_video;
};

bool IsPicture(const std::string& path) {
  try {
    return cv::haveImageReader(path);
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadPicture(const std::string& path, cv::Mat& picture) {
  try {
    picture = cv::imread(path, cv::IMREAD_COLOR);
    // imread reports most failures by returning an empty image, not by throwing, so both ways end
    // in false.
    return !picture.empty();
  } catch (const std::exception&) {
    return false;
  }
}

IVideoDecoder* MakeVideoDecoder() {
  try {
    // Ownership passes to the caller, who deletes it through the interface's virtual destructor.
    return new CVideoDecoder();
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool EncodePicture(const char* extension, const cv::Mat& picture, std::vector<unsigned char>& bytes) {
  try {
    return cv::imencode(extension, picture, bytes);
  } catch (const std::exception&) {
    return false;
  }
}

// The entries are matched to the fields of MediaCodecs by position, so both must keep the same
// order.
const MediaCodecs kCodecs = {IsPicture, ReadPicture, MakeVideoDecoder, EncodePicture};

}  // namespace

// The C linkage keeps the name unmangled and the default visibility exports it; dlsym looks it up
// by exactly this text.
extern "C" __attribute__((visibility("default"))) const MediaCodecs* VidorraMediaCodecs() { return &kCodecs; }

}  // namespace vidorra
