#include "tools/render/OfflineRenderer.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "effects/EffectClock.h"
#include "effects/EffectRandom.h"
#include "effects/manager/EffectManager.h"
#include "effects/manager/FaceTracker.h"
#include "frame/ColourConversion.h"
#include "pipeline/FramePass.h"
#include "recording/MediaEncoder.h"
#include "tools/render/WaveFile.h"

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

// The video file an output extension names (".avi", ".mp4", ".webm"); nullopt for others.
std::optional<RecordFormat> VideoFormatOfExtension(const std::string& extension) {
  for (RecordFormat format : kAllRecordFormats)
    if (extension == RecordFormatExtension(format)) return format;
  return std::nullopt;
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
// that a failed run leaves no half-written file. Each frame has the standard layout other
// tools read, also for odd sizes: a w × h luma plane, then two ⌈w/2⌉ × ⌈h/2⌉ chroma planes.
// Rows the converter leaves (past its last group of four) are black, as in a recording.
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
    // The converter takes even sizes: an odd side gets its last column or row repeated, and
    // only the frame's own luma is written (the chroma of the extra half block is the
    // standard's rounding up).
    const int width = frame.cols, height = frame.rows;
    const int evenWidth = width + (width & 1), evenHeight = height + (height & 1);
    const cv::Mat* source = &frame;
    if (evenWidth != width || evenHeight != height || !frame.isContinuous()) {
      cv::copyMakeBorder(frame, m_padded, 0, evenHeight - height, 0, evenWidth - width, cv::BORDER_REPLICATE);
      source = &m_padded;
    }
    m_buffer.resize(static_cast<size_t>(I420Size(evenWidth, evenHeight)));
    FillI420Black(m_buffer.data(), evenWidth, evenHeight);
    ConvertBgrToI420(source->data, m_buffer.data(), evenWidth, evenHeight);
    const char* luma = reinterpret_cast<const char*>(m_buffer.data());
    if (evenWidth == width) {
      m_out.write(luma, static_cast<std::streamsize>(width) * height);
    } else {
      for (int y = 0; y < height; ++y) m_out.write(luma + static_cast<size_t>(y) * evenWidth, width);
    }
    const size_t lumaBytes = static_cast<size_t>(evenWidth) * evenHeight;
    m_out.write(luma + lumaBytes, static_cast<std::streamsize>(m_buffer.size() - lumaBytes));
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
  cv::Mat m_padded;
  std::vector<uint8_t> m_buffer;
};

// A video file (AVI, MP4 or WebM, as a recording writes them) through the program's own
// encoder: pictures at the input's size and the rendering's frame rate (the pictures a .yuv
// output would hold), and the WAV's sound cut or padded with silence to the pictures' length.
// Written beside the output and renamed at the end, so a failed run leaves no half-written file.
class VideoSink final : public FrameSink {
 public:
  VideoSink(std::string path, RecordFormat format, FrameRate rate, WaveSound sound, bool withSound)
      : m_path(std::move(path)),
        m_temporary(m_path + ".part"),
        m_format(format),
        m_rate(rate),
        m_sound(std::move(sound)),
        m_bWithSound(withSound) {}
  ~VideoSink() override {
    if (m_pEncoder) {
      m_pEncoder->Close();
      std::remove(m_temporary.c_str());
    }
  }
  bool Write(const cv::Mat& frame, int index, std::string& error) override {
    if (!m_pEncoder && !Open(frame.size(), error)) return false;
    if (frame.cols != m_params.nWidth || frame.rows != m_params.nHeight) {
      // Video frames keep one size; scale any other to the first one's (and odd sizes to even).
      cv::resize(frame, m_scaled, cv::Size(m_params.nWidth, m_params.nHeight), 0, 0, cv::INTER_LINEAR);
    } else {
      frame.copyTo(m_scaled);
    }
    if (m_bWithSound && !PutSound(index, error)) return false;
    ConvertBgrToI420(m_scaled.data, m_picture.data(), m_params.nWidth, m_params.nHeight);
    int ready = m_pEncoder->PutVideoFrame(m_picture.data(), static_cast<int>(m_picture.size()));
    if (ready < 0) return Fail(error);
    for (; ready > 0; --ready) {
      int length = 0;
      if (m_pEncoder->GetVideoPacket(m_packet.data(), &length) == 0 || length <= 0) break;
      if (m_pEncoder->WriteVideoPacket(m_packet.data(), length) == 0) return Fail(error);
    }
    return true;
  }
  bool Finish(std::string& error) override {
    if (!m_pEncoder) return true;
    const bool closed = m_pEncoder->Close() != 0;
    if (!closed) error = "cannot write output: " + m_path + ": " + m_pEncoder->GetLastError();
    m_pEncoder.reset();
    if (!closed || std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
      std::remove(m_temporary.c_str());
      if (closed) error = "cannot write output: " + m_path;
      return false;
    }
    return true;
  }

 private:
  bool Open(cv::Size size, std::string& error) {
    // Encoders take even sizes: an odd-sized input is scaled to the even size below it.
    m_params = MakeEncoderParams(size.width & ~1, size.height & ~1, m_format);
    m_params.nFrameRateNum = m_rate.num;
    m_params.nFrameRateDen = m_rate.den;
    if (!m_bWithSound) m_params.nChannels = 0;
    CreateTarvexDLLInstance(&m_pEncoder);
    if (!m_pEncoder) {
      error = "cannot write output: " + m_path + ": no encoder";
      return false;
    }
    if (m_pEncoder->Open(&m_params, m_temporary.c_str()) == 0 || m_pEncoder->Start(&m_params) == 0) {
      error = "cannot write output: " + m_path + ": " + m_pEncoder->GetLastError();
      m_pEncoder->Close();
      m_pEncoder.reset();
      std::remove(m_temporary.c_str());
      return false;
    }
    m_picture.assign(static_cast<size_t>(PictureBytes(m_params)), 0);
    // Rows the converter leaves (heights not a multiple of 4) stay black, as in a recording.
    FillI420Black(m_picture.data(), m_params.nWidth, m_params.nHeight);
    m_packet.assign(static_cast<size_t>(MaxVideoPacketBytes(m_params)), 0);
    m_audioPacket.assign(kMaxAudioPacketBytes, 0);
    return true;
  }
  // The sound of frame index: samples [TimeOfFrame(index), TimeOfFrame(index + 1)) at 48 kHz.
  bool PutSound(int index, std::string& error) {
    const size_t first = static_cast<size_t>(TimeOfFrame(index, 48000, m_rate)) * kStereoFrameBytes;
    const size_t end = static_cast<size_t>(TimeOfFrame(index + 1, 48000, m_rate)) * kStereoFrameBytes;
    m_slice.assign(end - first, 0);  // silence past the WAV's end
    if (first < m_sound.pcm.size()) {
      std::memcpy(m_slice.data(), m_sound.pcm.data() + first, std::min(end, m_sound.pcm.size()) - first);
    }
    if (m_slice.empty()) return true;
    m_pEncoder->PutAudio(m_slice.data(), static_cast<int>(m_slice.size()));
    int length = 0;
    while (m_pEncoder->GetAudioPacket(m_audioPacket.data(), &length) != 0 && length > 0) {
      if (m_pEncoder->WriteAudioPacket(m_audioPacket.data(), length) == 0) return Fail(error);
    }
    return true;
  }
  bool Fail(std::string& error) {
    error = "cannot write output: " + m_path + ": " + m_pEncoder->GetLastError();
    return false;
  }

  static constexpr size_t kStereoFrameBytes = 4;
  std::string m_path;
  std::string m_temporary;
  RecordFormat m_format;
  FrameRate m_rate;
  WaveSound m_sound;
  bool m_bWithSound;
  EncoderParams m_params;
  std::unique_ptr<IMediaEncoder> m_pEncoder;
  cv::Mat m_scaled;
  std::vector<uint8_t> m_picture;
  std::vector<uint8_t> m_slice;
  std::vector<uint8_t> m_packet;
  std::vector<uint8_t> m_audioPacket;
};

}  // namespace

FrameRate ExactFrameRate(double framesPerSecond) {
  constexpr long long kLargest = 65535;
  // Convergents h / k of the continued fraction, from h₋₂ / k₋₂ = 0 / 1 and h₋₁ / k₋₁ = 1 / 0.
  long long h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  FrameRate best{0, 1};
  double rest = framesPerSecond;
  for (int term = 0; term < 64 && std::isfinite(rest) && rest >= 0.0; ++term) {
    const double whole = std::floor(rest);
    if (whole > static_cast<double>(kLargest)) break;
    const auto a = static_cast<long long>(whole);
    const long long h2 = a * h1 + h0, k2 = a * k1 + k0;
    if (h2 > kLargest || k2 > kLargest) break;
    best = FrameRate{static_cast<int>(h2), static_cast<int>(k2)};
    const double fraction = rest - whole;
    if (fraction < 1e-9 * std::max(1.0, rest)) break;
    rest = 1.0 / fraction;
    h0 = h1;
    h1 = h2;
    k0 = k1;
    k1 = k2;
  }
  if (best.num <= 0) best = FrameRate{1, static_cast<int>(kLargest)};  // slower than any fraction: the slowest
  return best;
}

int64_t TimeOfFrame(int64_t frame, int64_t unitsPerSecond, FrameRate rate) {
  return frame * unitsPerSecond * rate.den / rate.num;
}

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
                            argument == "--seed" || argument == "--audio" || argument == "--face-finder" ||
                            argument == "--format";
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
      } else if (argument == "--face-finder") {
        if (!ParseFaceFinder(value, options.faceFinder))
          return Failure(kRenderUsageError, "--face-finder needs classic or neural: " + value);
      } else if (argument == "--format") {
        std::string name = value;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!VideoFormatOfExtension("." + name))
          return Failure(kRenderUsageError, "--format needs avi, mp4 or webm: " + value);
        options.formatName = name;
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
  // The video format: the name's extension, or --format for a name without a known one.
  std::optional<RecordFormat> videoFormat = VideoFormatOfExtension(extension);
  if (!options.formatName.empty()) {
    const RecordFormat asked = *VideoFormatOfExtension("." + options.formatName);
    if (pictureOutput || extension == ".yuv" || (videoFormat && *videoFormat != asked)) {
      return Failure(kRenderUsageError, "--format " + options.formatName + " does not fit the output name " +
                                            options.outputPath);
    }
    videoFormat = asked;
  }
  if (!pictureOutput && !videoFormat && extension != ".yuv") {
    return Failure(kRenderUsageError, "unsupported output type (use .png, .jpg, .bmp, .yuv, .avi, .mp4 or .webm): " +
                                          options.outputPath);
  }
  if (!options.audioPath.empty() && !videoFormat) {
    return Failure(kRenderUsageError,
                   "--audio needs a video output (.avi, .mp4, .webm); this output takes no sound: " +
                       options.outputPath);
  }
  WaveSound sound;
  if (!options.audioPath.empty()) {
    std::string reason;
    if (!ReadWaveFile(options.audioPath, sound, reason)) return Failure(kRenderInputError, reason);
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
  // The manager starts with the classic finder; the network is loaded only when a face effect
  // will ask for faces (without one no finder runs, and the pictures are the same).
  std::string finderNote;
  if (options.faceFinder == FaceFinderKind::kNeural && manager.GetFaceEffectCount() > 0) {
    manager.UseFaceFinder(FaceFinderKind::kNeural, &finderNote);
  }

  const FrameRate rate = ExactFrameRate(options.framesPerSecond);
  std::unique_ptr<FrameSink> sink;
  if (pictureOutput) {
    sink = std::make_unique<PictureSink>(options.outputPath);
  } else if (videoFormat) {
    sink = std::make_unique<VideoSink>(options.outputPath, *videoFormat, rate, std::move(sound),
                                       !options.audioPath.empty());
  } else {
    auto yuv = std::make_unique<YuvSink>(options.outputPath);
    if (!yuv->Open(error)) return Failure(kRenderOutputError, error);
    sink = std::move(yuv);
  }

  const int limit = options.frameLimit > 0 ? options.frameLimit : (source.IsPicture() ? 1 : -1);
  const int total = limit > 0 ? (source.IsPicture() ? limit : std::min(limit, std::max(source.FrameCountHint(), 0)))
                              : source.FrameCountHint();
  // Progress for a video, and for a picture rendered as many frames.
  const bool progress = options.showProgress && !(source.IsPicture() && total <= 1);
  cv::Mat input, output;
  CFramePass pass(manager.GetWorkingSize());
  int frameIndex = 0;
  try {
    for (; limit < 0 || frameIndex < limit; ++frameIndex) {
      if (!source.Next(input)) break;
      clock.SetMs(static_cast<uint32_t>(TimeOfFrame(frameIndex, 1000, rate)));
      pass.Run(input, &manager, output);
      if (!sink->Write(output, frameIndex, error)) return Failure(kRenderOutputError, error);
      if (progress) {
        if (total > 0) std::fprintf(stderr, "\rframe %d of %d", frameIndex + 1, total);
        else std::fprintf(stderr, "\rframe %d", frameIndex + 1);
      }
    }
  } catch (const cv::Exception& e) {
    return Failure(kRenderInputError, std::string("cannot process input: ") + e.what());
  }
  if (progress) std::fputc('\n', stderr);
  if (frameIndex == 0) return Failure(kRenderInputError, "input holds no frames: " + options.inputPath);
  if (!sink->Finish(error)) return Failure(kRenderOutputError, error);
  RenderResult result;
  result.framesWritten = frameIndex;
  result.note = std::move(finderNote);
  return result;
}

}  // namespace vidorra
