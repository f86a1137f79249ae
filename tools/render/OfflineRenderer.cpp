#include "tools/render/OfflineRenderer.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "effects/EffectClock.h"
#include "effects/manager/EffectManager.h"
#include "effects/manager/FaceTracker.h"
#include "effects/EffectRandom.h"
#include "pipeline/FramePass.h"
#include "recording/ColourConversion.h"

namespace vidorra {
namespace {


RenderResult Failure(int status, std::string message) {
  RenderResult result;
  result.status = status;
  result.error = std::move(message);
  return result;
}

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool IsPictureExtension(const std::string& extension) {
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".bmp";
}

template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end;
}

// While it lives, standard error goes nowhere: the picture decoders print their own warnings
// and errors there (two to four lines for a damaged file, warnings even on success), and the
// tool reports a failure in one line of its own. Main thread, while no other thread writes.
class CQuietStandardError {
 public:
  CQuietStandardError() {
    std::fflush(stderr);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet < 0) return;
    m_nSaved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (m_nSaved >= 0 && ::dup2(quiet, STDERR_FILENO) < 0) {
      ::close(m_nSaved);
      m_nSaved = -1;
    }
    ::close(quiet);
  }
  ~CQuietStandardError() {
    if (m_nSaved < 0) return;
    std::fflush(stderr);
    ::dup2(m_nSaved, STDERR_FILENO);
    ::close(m_nSaved);
  }
  CQuietStandardError(const CQuietStandardError&) = delete;
  CQuietStandardError& operator=(const CQuietStandardError&) = delete;

 private:
  int m_nSaved = -1;  // the real standard error while it is replaced
};

// Where the frames come from: one still picture repeated, or the frames of a video.
class FrameSource {
 public:
  bool Open(const std::string& path, std::string& error) {
    try {
      if (IsPictureExtension(LowerExtension(path))) {
        {
          const CQuietStandardError quiet;
          m_picture = cv::imread(path, cv::IMREAD_COLOR);
        }
        if (m_picture.empty()) {
          error = "cannot read input picture: " + path;
          return false;
        }
        return true;
      }
      if (!m_video.open(path) || !m_video.isOpened()) {
        error = "cannot read input: " + path;
        return false;
      }
      return true;
    } catch (const cv::Exception&) {
      error = "cannot read input: " + path;
      return false;
    }
  }
  bool IsPicture() const { return !m_picture.empty(); }
  int FrameCountHint() const {
    return IsPicture() ? 1 : static_cast<int>(m_video.get(cv::CAP_PROP_FRAME_COUNT));
  }
  // The next frame (CV_8UC3); false at the end of a video.
  bool Next(cv::Mat& frame) {
    if (IsPicture()) {
      frame = m_picture;  // read only: the working image is always a separate buffer
      return true;
    }
    try {
      return m_video.read(frame) && !frame.empty() && frame.type() == CV_8UC3;
    } catch (const cv::Exception&) {
      return false;
    }
  }

 private:
  cv::Mat m_picture;
  cv::VideoCapture m_video;
};

// Where the frames go.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Called for every frame in order.
  virtual bool Write(const cv::Mat& frame, int index, std::string& error) = 0;
  // Called once after the last frame; makes the output visible.
  virtual bool Finish(std::string& error) = 0;
};

class PictureSink final : public FrameSink {
 public:
  explicit PictureSink(std::string path) : m_path(std::move(path)), m_numbered(IsNumberedPattern(m_path)) {}
  bool Write(const cv::Mat& frame, int index, std::string& error) override {
    if (!m_numbered) {
      frame.copyTo(m_last);  // only the last frame is written
      return true;
    }
    return WritePicture(NumberedName(m_path, index), frame, error);
  }
  bool Finish(std::string& error) override {
    return m_numbered || m_last.empty() || WritePicture(m_path, m_last, error);
  }

 private:
  static bool WritePicture(const std::string& path, const cv::Mat& frame, std::string& error) {
    bool written = false;
    try {
      written = cv::imwrite(path, frame);
    } catch (const cv::Exception&) {
      written = false;
    }
    if (!written) error = "cannot write output: " + path;
    return written;
  }
  std::string m_path;
  bool m_numbered;
  cv::Mat m_last;
};

// Raw I420 frames one after another, written beside the output and renamed at the end so
// that a failed run leaves no half-written file.
class YuvSink final : public FrameSink {
 public:
  explicit YuvSink(std::string path) : m_path(std::move(path)), m_temporary(m_path + ".part") {}
  ~YuvSink() override {
    if (m_out.is_open()) {
      m_out.close();
      std::remove(m_temporary.c_str());
    }
  }
  bool Open(std::string& error) {
    m_out.open(m_temporary, std::ios::binary | std::ios::trunc);
    if (!m_out) error = "cannot write output: " + m_path;
    return static_cast<bool>(m_out);
  }
  bool Write(const cv::Mat& frame, int, std::string& error) override {
    m_buffer.assign(static_cast<size_t>(I420Size(frame.cols, frame.rows)), 0);
    const cv::Mat packed = frame.isContinuous() ? frame : frame.clone();
    ConvertBgrToI420(packed.data, m_buffer.data(), frame.cols, frame.rows);
    m_out.write(reinterpret_cast<const char*>(m_buffer.data()), static_cast<std::streamsize>(m_buffer.size()));
    if (!m_out) error = "cannot write output: " + m_path;
    return static_cast<bool>(m_out);
  }
  bool Finish(std::string& error) override {
    m_out.close();
    if (m_out.fail() || std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
      std::remove(m_temporary.c_str());
      error = "cannot write output: " + m_path;
      return false;
    }
    return true;
  }

 private:
  std::string m_path;
  std::string m_temporary;
  std::ofstream m_out;
  std::vector<uint8_t> m_buffer;
};

}  // namespace

bool IsNumberedPattern(const std::string& pattern) {
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) ++j;
    if (j >= pattern.size() || pattern[j] != 'd' || j - i - 1 > 3) return false;  // anything else is refused
    ++conversions;
    i = j;
  }
  return conversions == 1;
}

std::string NumberedName(const std::string& pattern, int frameIndex) {
  // IsNumberedPattern vouched for the pattern: one %[width]d and %% escapes only.
  char buffer[4096];
  std::snprintf(buffer, sizeof buffer, pattern.c_str(), frameIndex);
  return buffer;
}

RenderResult ParseRenderArguments(const std::vector<std::string>& arguments, RenderOptions& options) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool takesValue = argument == "--effect" || argument == "--frames" || argument == "--fps" ||
                            argument == "--seed" || argument == "--audio";
    if (takesValue) {
      if (i + 1 >= arguments.size()) return Failure(kRenderUsageError, "option " + argument + " needs a value");
      const std::string& value = arguments[++i];
      if (argument == "--effect") {
        options.effectPaths.push_back(value);
      } else if (argument == "--frames") {
        if (!ParseNumber(value, options.frameLimit) || options.frameLimit < 1)
          return Failure(kRenderUsageError, "--frames needs a whole number of at least 1: " + value);
      } else if (argument == "--fps") {
        // from_chars for double is available in GCC 11+.
        if (!ParseNumber(value, options.framesPerSecond) || !(options.framesPerSecond > 0.0) ||
            options.framesPerSecond > 1000.0)
          return Failure(kRenderUsageError, "--fps needs a number above 0 and up to 1000: " + value);
      } else if (argument == "--seed") {
        if (!ParseNumber(value, options.seed)) return Failure(kRenderUsageError, "--seed needs a whole number: " + value);
        options.hasSeed = true;
      } else {
        options.audioPath = value;
      }
    } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
      return Failure(kRenderUsageError, "unknown option: " + argument);
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 2) return Failure(kRenderUsageError, "expected INPUT and OUTPUT (see --help)");
  options.inputPath = positional[0];
  options.outputPath = positional[1];
  return {};
}

RenderResult Render(const RenderOptions& options) {
  // Check the output kind before any work.
  const std::string extension = LowerExtension(options.outputPath);
  const bool pictureOutput = IsPictureExtension(extension);
  if (!pictureOutput && extension != ".yuv") {
    return Failure(kRenderUsageError, "unsupported output type (use .png, .jpg, .bmp or .yuv): " + options.outputPath);
  }
  if (!options.audioPath.empty()) {
    return Failure(kRenderUsageError, "--audio needs a video output; this output takes no sound: " + options.outputPath);
  }
  if (pictureOutput && options.outputPath.find('%') != std::string::npos && !IsNumberedPattern(options.outputPath)) {
    return Failure(kRenderUsageError, "output name holds a '%' that is not one integer conversion (%d, %03d...): " +
                                          options.outputPath);
  }

  FrameSource source;
  std::string error;
  if (!source.Open(options.inputPath, error)) return Failure(kRenderInputError, error);

  if (options.hasSeed) SeedEffectRandom(options.seed);
  CManualClock clock(0);
  EffectContext context;
  context.clock = &clock;
  CEffectManager manager(kWorkingWidth, kWorkingHeight, kFaceCascadeName, context);
  manager.SetPaintMode(false);
  for (const std::string& path : options.effectPaths) {
    std::string reason;
    if (!manager.LoadEffect(path, -1, &reason)) {
      return Failure(kRenderEffectError, "cannot load effect package: " + path + ": " + reason);
    }
  }

  std::unique_ptr<FrameSink> sink;
  if (pictureOutput) {
    sink = std::make_unique<PictureSink>(options.outputPath);
  } else {
    auto yuv = std::make_unique<YuvSink>(options.outputPath);
    if (!yuv->Open(error)) return Failure(kRenderOutputError, error);
    sink = std::move(yuv);
  }

  const int limit = options.frameLimit > 0 ? options.frameLimit : (source.IsPicture() ? 1 : -1);
  const int total = limit > 0 ? (source.IsPicture() ? limit : std::min(limit, std::max(source.FrameCountHint(), 0)))
                              : source.FrameCountHint();
  cv::Mat input, work, output;
  int frameIndex = 0;
  try {
    for (; limit < 0 || frameIndex < limit; ++frameIndex) {
      if (!source.Next(input)) break;
      clock.SetMs(static_cast<uint32_t>(static_cast<double>(frameIndex) * 1000.0 / options.framesPerSecond));
      RunFramePass(input, manager, work, output);
      if (!sink->Write(output, frameIndex, error)) return Failure(kRenderOutputError, error);
      if (options.showProgress && !source.IsPicture()) {
        if (total > 0) std::fprintf(stderr, "\rframe %d of %d", frameIndex + 1, total);
        else std::fprintf(stderr, "\rframe %d", frameIndex + 1);
      }
    }
  } catch (const cv::Exception& e) {
    return Failure(kRenderInputError, std::string("cannot process input: ") + e.what());
  }
  if (options.showProgress && !source.IsPicture()) std::fputc('\n', stderr);
  if (frameIndex == 0) return Failure(kRenderInputError, "input holds no frames: " + options.inputPath);
  if (!sink->Finish(error)) return Failure(kRenderOutputError, error);
  RenderResult result;
  result.framesWritten = frameIndex;
  return result;
}

}  // namespace vidorra
