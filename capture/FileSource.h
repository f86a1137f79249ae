#pragma once
// CFileSource: a capture source made from a file, for tests and demonstrations. A picture
// (any format cv::imread reads) is delivered as a still frame; anything else is opened as a
// video through FFmpeg and played at its own frame rate from the moment of Open, looping at
// its end. The frame size is that of the picture or of the video's first frame. A source whose
// file is removed (looked at once a second on its clock) or can no longer be reopened at the
// loop is lost, as an unplugged camera is.
//
// Threads: one thread at a time, as ICaptureSource says.

#include "capture/CaptureSource.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vidorra {

// The variable that lists file sources: "NAME=PATH;NAME=PATH".
inline constexpr const char* kCameraListVariable = "VIDORRA_CAMERAS";
// The largest picture a file camera may have: 8K (7680 × 4320 pixels, either way round). A
// PNG or JPEG file is measured before it is decoded, so a huge one costs no memory.
inline constexpr int kMaxFileCameraSide = 7680;
inline constexpr long long kMaxFileCameraPixels = 7680LL * 4320LL;

// Splits a camera list into file-source entries, in order; spaces around entries, names and
// paths are dropped. Empty entries are skipped; an entry without "=" or with an empty NAME
// is named after its PATH. A PATH may itself contain "=".
std::vector<SCaptureSourceInfo> ParseCameraList(std::string_view list);

// The clock a video source plays by (replaceable in tests).
class IVideoDecoder;

using CaptureClock = std::function<std::chrono::steady_clock::time_point()>;

class CFileSource final : public ICaptureSource {
 public:
  explicit CFileSource(std::string path, CaptureClock clock = {});
  ~CFileSource() override;

  bool Open() override;
  void Close() override;
  cv::Size GetFrameSize() const override { return m_size; }
  // Never waits: a picture is always there, and a video gives the frame due now.
  bool ReadFrame(cv::Mat& frame, std::chrono::milliseconds timeout) override;

  std::string LostReason() const override { return m_strLostReason; }
  // Why Open failed: the file is missing, not a file, unreadable, neither a picture nor a
  // video, or too large.
  std::string OpenProblem() const override { return m_strOpenProblem; }

  bool IsVideo() const { return m_bVideo; }
  double GetFramesPerSecond() const { return m_dFramesPerSecond; }

 private:
  bool OpenVideo();
  // Records why Open failed; returns false.
  bool RefuseOpen(std::string problem);
  // False (with the problem recorded) when size is larger than a camera picture may be.
  bool CheckSize(cv::Size size);
  // Gives up the file for good: ReadFrame gives nothing more; the frame size stays.
  void Lose(std::string reason);
  // False, after losing the source, once the file is no longer there; looks at most once a
  // second of the clock.
  bool FileStillThere(std::chrono::steady_clock::time_point now);
  // Reopens the file at its first frame.
  bool RestartVideo();
  // Once the length is known: takes whole passes off due and moves m_start on by them.
  void WrapToFrameCount(int64_t& due);
  // Decodes forward to the frame due at now into m_picture; false when no frame could be
  // decoded (m_picture then keeps the last one).
  bool AdvanceVideo(std::chrono::steady_clock::time_point now);

  std::string m_strPath;
  CaptureClock m_clock;
  bool m_bOpened = false;
  bool m_bVideo = false;
  std::string m_strLostReason;
  std::string m_strOpenProblem;
  std::chrono::steady_clock::time_point m_nextFileCheck;
  cv::Size m_size;
  cv::Mat m_picture;  // the still picture, or the video's current frame
  cv::Mat m_decoded;  // the video's next frame while it is being decoded
  // Video playback: m_start is the time of frame 0 of the current pass through the file,
  // m_nNextFrame the index the next decode yields, m_nCurrentFrame the index of m_picture,
  // m_nFrameCount the length once the end was reached (0 before).
  std::unique_ptr<IVideoDecoder> m_pVideo;  // the media module's decoder, made by OpenVideo
  double m_dFramesPerSecond = 0;
  std::chrono::steady_clock::time_point m_start;
  int64_t m_nNextFrame = 0;
  int64_t m_nCurrentFrame = 0;
  int64_t m_nFrameCount = 0;
};

}  // namespace vidorra
