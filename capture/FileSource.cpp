/*
 * Plays a picture or video file as a camera. Open tries a plain PNG, then a picture through the
 * media module, then a video, and keeps the first image in m_picture; ReadFrame copies it out
 * after AdvanceVideo has moved a video to the frame the clock asks for. Frame numbers start at 0
 * in each pass: m_nCurrentFrame is the one in m_picture, m_nNextFrame the one the decoder gives
 * next, and m_nFrameCount stays 0 until the file's end is met. RefuseOpen reports a failed Open,
 * Lose a file that fails later.
 */
#include "capture/FileSource.h"

#include "capture/MediaCodecs.h"
#include "capture/PlainPng.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace vidorra {

namespace {

// The result points into the caller's text and lives no longer than it; text of blanks alone gives
// an empty view.
std::string_view Trim(std::string_view s) {
  const char* kSpace = " \t\r\n";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

// Files without a usable rate are played at this many frames a second.
constexpr double kDefaultFramesPerSecond = 25.0;
// How often, on the source's clock, ReadFrame looks whether the file is still there.
constexpr std::chrono::seconds kFileCheckInterval(1);

// Good for up to four bytes, as a fifth would push the first out of the value. The bytes 0x02 0x80
// give 2 × 256 + 128 = 640.
uint32_t BigEndian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// The size a PNG or JPEG file declares in its header, without decoding it; 0 x 0 for other
// files or when the header cannot be read.
cv::Size DeclaredPictureSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), 2)) return {};
  if (head[0] == 0x89 && head[1] == 'P') {
    // Signature (8 bytes), then the IHDR chunk: length, type, width, height.
    if (!in.read(reinterpret_cast<char*>(head) + 2, 22) || std::memcmp(head + 12, "IHDR", 4) != 0) return {};
    const uint32_t width = BigEndian(head + 16, 4), height = BigEndian(head + 20, 4);
    // Without the clamp a width of 2^31 or more would become a negative int, which counts as an
    // empty size and would skip the size check in Open.
    return cv::Size(int(std::min<uint32_t>(width, 1u << 30)), int(std::min<uint32_t>(height, 1u << 30)));
  }
  if (head[0] != 0xFF || head[1] != 0xD8) return {};
  // JPEG: walk the markers to the first start of frame (SOF0 ... SOF15 but DHT, JPG and DAC).
  for (int markers = 0; markers < 1000; ++markers) {
    unsigned char marker[4] = {};
    if (!in.read(reinterpret_cast<char*>(marker), 4) || marker[0] != 0xFF) return {};
    const int type = marker[1];
    const uint32_t length = BigEndian(marker + 2, 2);
    if (type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC) {
      unsigned char frame[5] = {};
      if (!in.read(reinterpret_cast<char*>(frame), 5)) return {};
      // The frame header holds one byte of sample precision, then the height, then the width.
      return cv::Size(int(BigEndian(frame + 3, 2)), int(BigEndian(frame + 1, 2)));
    }
    // The length includes its own two bytes, already read: 16 means 14 more to skip. Below 2 the
    // unsigned subtraction would wrap to a huge skip.
    if (length < 2) return {};
    in.seekg(length - 2, std::ios::cur);
  }
  return {};
}

}  // namespace

std::vector<SCaptureSourceInfo> ParseCameraList(std::string_view list) {
  std::vector<SCaptureSourceInfo> sources;
  size_t pos = 0;
  // With <= an empty list passes once and yields nothing, as does the empty entry after a closing
  // semicolon.
  while (pos <= list.size()) {
    size_t end = list.find(';', pos);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = Trim(list.substr(pos, end - pos));
    pos = end + 1;
    if (entry.empty()) continue;
    SCaptureSourceInfo info;
    info.eKind = SCaptureSourceInfo::EKind::File;
    // The first equals sign splits, so a path may contain more of them: "Desk=/a=b.png" gives the
    // name Desk and the path /a=b.png.
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      info.strPath = std::string(entry);
    } else {
      info.strName = std::string(Trim(entry.substr(0, eq)));
      info.strPath = std::string(Trim(entry.substr(eq + 1)));
    }
    if (info.strName.empty()) info.strName = info.strPath;
    sources.push_back(std::move(info));
  }
  return sources;
}

CFileSource::CFileSource(std::string path, CaptureClock clock)
    : m_strPath(std::move(path)), m_clock(std::move(clock)) {
  if (!m_clock) m_clock = [] { return std::chrono::steady_clock::now(); };
}

CFileSource::~CFileSource() { Close(); }

// Close gives back whatever a half-finished Open had taken. The result is always false, so callers
// can return it directly.
bool CFileSource::RefuseOpen(std::string problem) {
  Close();
  m_strOpenProblem = std::move(problem);
  return false;
}

bool CFileSource::CheckSize(cv::Size size) {
  if (size.width <= kMaxFileCameraSide && size.height <= kMaxFileCameraSide &&
      (long long)size.width * size.height <= kMaxFileCameraPixels) {
    return true;
  }
  // The last number is the height allowed at full width: the pixel limit divided by the side
  // limit.
  return RefuseOpen("the picture of \"" + m_strPath + "\" is too large (" + std::to_string(size.width) + " x " +
                    std::to_string(size.height) + "; at most " + std::to_string(kMaxFileCameraSide) + " x " +
                    std::to_string(kMaxFileCameraPixels / kMaxFileCameraSide) + ")");
}

bool CFileSource::Open() {
  Close();
  m_strOpenProblem.clear();
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(m_strPath, ec);
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
    return RefuseOpen("the file \"" + m_strPath + "\" does not exist");
  }
  if (ec) return RefuseOpen("the file \"" + m_strPath + "\" cannot be reached: " + ec.message());
  if (!std::filesystem::is_regular_file(status)) return RefuseOpen("\"" + m_strPath + "\" is not a file");
  if (!std::ifstream(m_strPath, std::ios::binary)) {
    return RefuseOpen("no permission to read the file \"" + m_strPath + "\"");
  }
  // Read before any decoding, so an oversized picture is refused before memory is spent on its
  // pixels. A size unknown here passes, and the decoded picture or first video frame is checked
  // instead.
  const cv::Size declared = DeclaredPictureSize(m_strPath);
  if (!declared.empty() && !CheckSize(declared)) return false;
  auto takePicture = [this](cv::Mat& picture) {
    if (!CheckSize(picture.size())) return false;
    m_picture = std::move(picture);
    m_size = m_picture.size();
    m_bVideo = false;
    m_bOpened = true;
    return true;
  };
  cv::Mat picture;
  // A plain PNG without the media module; the same pixels.
  if (ReadPlainPng(m_strPath, picture)) return takePicture(picture);
  std::string moduleProblem;
  const MediaCodecs* codecs = LoadMediaCodecs(&moduleProblem);
  if (codecs == nullptr) return RefuseOpen("\"" + m_strPath + "\" cannot be read: " + moduleProblem);
  try {
    if (codecs->isPicture(m_strPath) && codecs->readPicture(m_strPath, picture) && picture.type() == CV_8UC3) {
      return takePicture(picture);
    }
    // Not a picture OpenCV can decode: try it as a video.
    return OpenVideo();
  } catch (const cv::Exception&) {
    return RefuseOpen("\"" + m_strPath + "\" is neither a picture nor a video that can be read");
  }
}

bool CFileSource::OpenVideo() {
  const std::string notReadable = "\"" + m_strPath + "\" is neither a picture nor a video that can be read";
  const MediaCodecs* codecs = LoadMediaCodecs();
  m_pVideo.reset(codecs != nullptr ? codecs->makeVideoDecoder() : nullptr);
  if (!m_pVideo || !m_pVideo->Open(m_strPath)) return RefuseOpen(notReadable);
  const double fps = m_pVideo->FramesPerSecond();
  // The rate is a divisor in WrapToFrameCount, so it must be finite and above zero; a reported 0
  // plays at 25.
  m_dFramesPerSecond = (std::isfinite(fps) && fps >= 0.1 && fps <= 1000.0) ? fps : kDefaultFramesPerSecond;
  cv::Mat first;
  if (!m_pVideo->Grab() || !m_pVideo->Retrieve(first) || first.empty() || first.type() != CV_8UC3) return RefuseOpen(notReadable);
  if (!CheckSize(first.size())) return false;
  m_picture = std::move(first);
  m_size = m_picture.size();
  // Time runs from here with frame 0 already in m_picture, so the decoder's next frame is number
  // 1.
  m_start = m_clock();
  m_nNextFrame = 1;
  m_nCurrentFrame = 0;
  m_nFrameCount = 0;
  m_bVideo = true;
  m_bOpened = true;
  return true;
}

// Leaves m_strOpenProblem alone, so the reason for a failed Open survives. The cleared
// m_nextFileCheck makes the first ReadFrame after an Open look for the file.
void CFileSource::Close() {
  if (m_pVideo) m_pVideo->Release();
  m_picture.release();
  m_size = cv::Size();
  m_bOpened = false;
  m_bVideo = false;
  m_strLostReason.clear();
  m_nextFileCheck = {};
  m_dFramesPerSecond = 0;
  m_nNextFrame = 0;
  m_nCurrentFrame = 0;
  m_nFrameCount = 0;
}

// The first reason stands. Clearing m_bOpened makes later ReadFrame calls return false, while
// m_size keeps its value until Close.
void CFileSource::Lose(std::string reason) {
  if (!m_strLostReason.empty()) return;
  m_strLostReason = std::move(reason);
  if (m_pVideo) m_pVideo->Release();
  m_picture.release();
  m_decoded.release();
  m_bOpened = false;
}

// A still picture is served from memory and would outlive its file unnoticed without this look,
// which goes to the file system at most once a second.
bool CFileSource::FileStillThere(std::chrono::steady_clock::time_point now) {
  if (now < m_nextFileCheck) return true;
  m_nextFileCheck = now + kFileCheckInterval;
  std::error_code ec;
  if (std::filesystem::is_regular_file(m_strPath, ec)) return true;
  Lose("the camera's file was removed");
  return false;
}

// Goes back by reopening the file rather than seeking. m_nCurrentFrame stays, because m_picture
// still holds that frame.
bool CFileSource::RestartVideo() {
  m_pVideo->Release();
  m_nNextFrame = 0;
  if (m_pVideo->Open(m_strPath)) return true;
  Lose("the camera's file cannot be read any more");
  return false;
}

// Takes whole passes out of due and moves m_start on by their playing time, so later calls count
// from the current pass. With 100 frames at 25 a second, due 250 becomes 50 and m_start moves 8
// seconds. An unknown length changes nothing.
void CFileSource::WrapToFrameCount(int64_t& due) {
  if (m_nFrameCount <= 0 || due < m_nFrameCount) return;
  const int64_t passes = due / m_nFrameCount;
  due -= passes * m_nFrameCount;
  const std::chrono::duration<double> played(double(passes * m_nFrameCount) / m_dFramesPerSecond);
  m_start += std::chrono::duration_cast<std::chrono::steady_clock::duration>(played);
}

// The clock picks the frame, not the number of calls: a slow reader skips frames and a fast one
// gets the same frame again.
bool CFileSource::AdvanceVideo(std::chrono::steady_clock::time_point now) {
  const double elapsed = std::chrono::duration<double>(now - m_start).count();
  int64_t due = elapsed > 0 ? int64_t(std::floor(elapsed * m_dFramesPerSecond)) : 0;
  WrapToFrameCount(due);
  if (due == m_nCurrentFrame) return true;
  // The wanted frame lies behind the decoder (the video looped): decode from the start.
  if (due < m_nNextFrame && !RestartVideo()) return false;
  bool bDecoded = false;
  // Skipped frames are grabbed but not retrieved. With m_nNextFrame 4 and due 7, frames 4 to 7 are
  // grabbed and 7 alone is retrieved below.
  while (m_nNextFrame <= due) {
    if (m_pVideo->Grab()) {
      ++m_nNextFrame;
      bDecoded = true;
      continue;
    }
    // The failure came on the first frame after a restart, so another restart could repeat without
    // end.
    if (m_nNextFrame == 0) {
      Lose("the camera's file cannot be read any more");
      return false;
    }
    // End of the file: its length is known now; continue in the next pass.
    m_nFrameCount = m_nNextFrame;
    // If the file ends after 100 frames while 103 is due, the search goes on for frame 3 of the
    // next pass.
    WrapToFrameCount(due);
    if (due == m_nCurrentFrame) return true;
    if (!RestartVideo()) return false;
    // What was grabbed belongs to the finished pass; the reopened decoder has nothing to retrieve
    // before its next Grab.
    bDecoded = false;
  }
  if (!bDecoded) return true;
  // On failure m_picture and m_nCurrentFrame still describe the last good frame.
  if (!m_pVideo->Retrieve(m_decoded) || m_decoded.empty() || m_decoded.type() != CV_8UC3) return false;
  // The swap keeps the old picture's buffer for the next Retrieve to write into.
  std::swap(m_picture, m_decoded);
  m_nCurrentFrame = m_nNextFrame - 1;
  return true;
}

// Never waits, since a frame is at hand whenever the source is open. The file and video steps come
// before frame is touched, so their failure leaves it as it was.
bool CFileSource::ReadFrame(cv::Mat& frame, std::chrono::milliseconds /*timeout*/) {
  if (!m_bOpened) return false;
  try {
    const std::chrono::steady_clock::time_point now = m_clock();
    if (!FileStillThere(now)) return false;
    if (m_bVideo && !AdvanceVideo(now)) return false;
    if (frame.size() != m_size || frame.type() != CV_8UC3) frame.create(m_size, CV_8UC3);
    // A video whose frame size changes midway is scaled to the size it started with.
    if (m_picture.size() == m_size) {
      m_picture.copyTo(frame);
    } else {
      cv::resize(m_picture, frame, m_size, 0, 0, cv::INTER_LINEAR);
    }
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

}  // namespace vidorra
