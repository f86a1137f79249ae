#include "capture/FileSource.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vidorra {

namespace {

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

}  // namespace

std::vector<SCaptureSourceInfo> ParseCameraList(std::string_view list) {
  std::vector<SCaptureSourceInfo> sources;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(';', pos);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = Trim(list.substr(pos, end - pos));
    pos = end + 1;
    if (entry.empty()) continue;
    SCaptureSourceInfo info;
    info.eKind = SCaptureSourceInfo::EKind::File;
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

bool CFileSource::Open() {
  Close();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(m_strPath, ec)) return false;
  try {
    if (cv::haveImageReader(m_strPath)) {
      cv::Mat picture = cv::imread(m_strPath, cv::IMREAD_COLOR);
      if (!picture.empty() && picture.type() == CV_8UC3) {
        m_picture = std::move(picture);
        m_size = m_picture.size();
        m_bVideo = false;
        m_bOpened = true;
        return true;
      }
    }
    // Not a picture OpenCV can decode: try it as a video.
    return OpenVideo();
  } catch (const cv::Exception&) {
    Close();
    return false;
  }
}

bool CFileSource::OpenVideo() {
  if (!m_video.open(m_strPath, cv::CAP_FFMPEG)) return false;
  const double fps = m_video.get(cv::CAP_PROP_FPS);
  m_dFramesPerSecond = (std::isfinite(fps) && fps >= 0.1 && fps <= 1000.0) ? fps : kDefaultFramesPerSecond;
  cv::Mat first;
  if (!m_video.read(first) || first.empty() || first.type() != CV_8UC3) {
    Close();
    return false;
  }
  m_picture = std::move(first);
  m_size = m_picture.size();
  m_start = m_clock();
  m_nNextFrame = 1;
  m_nCurrentFrame = 0;
  m_nFrameCount = 0;
  m_bVideo = true;
  m_bOpened = true;
  return true;
}

void CFileSource::Close() {
  m_video.release();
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

void CFileSource::Lose(std::string reason) {
  if (!m_strLostReason.empty()) return;
  m_strLostReason = std::move(reason);
  m_video.release();
  m_picture.release();
  m_decoded.release();
  m_bOpened = false;
}

bool CFileSource::FileStillThere(std::chrono::steady_clock::time_point now) {
  if (now < m_nextFileCheck) return true;
  m_nextFileCheck = now + kFileCheckInterval;
  std::error_code ec;
  if (std::filesystem::is_regular_file(m_strPath, ec)) return true;
  Lose("the camera's file was removed");
  return false;
}

bool CFileSource::RestartVideo() {
  m_video.release();
  m_nNextFrame = 0;
  if (m_video.open(m_strPath, cv::CAP_FFMPEG)) return true;
  Lose("the camera's file cannot be read any more");
  return false;
}

void CFileSource::WrapToFrameCount(int64_t& due) {
  if (m_nFrameCount <= 0 || due < m_nFrameCount) return;
  const int64_t passes = due / m_nFrameCount;
  due -= passes * m_nFrameCount;
  const std::chrono::duration<double> played(double(passes * m_nFrameCount) / m_dFramesPerSecond);
  m_start += std::chrono::duration_cast<std::chrono::steady_clock::duration>(played);
}

bool CFileSource::AdvanceVideo(std::chrono::steady_clock::time_point now) {
  const double elapsed = std::chrono::duration<double>(now - m_start).count();
  int64_t due = elapsed > 0 ? int64_t(std::floor(elapsed * m_dFramesPerSecond)) : 0;
  WrapToFrameCount(due);
  if (due == m_nCurrentFrame) return true;
  // The wanted frame lies behind the decoder (the video looped): decode from the start.
  if (due < m_nNextFrame && !RestartVideo()) return false;
  bool bDecoded = false;
  while (m_nNextFrame <= due) {
    if (m_video.grab()) {
      ++m_nNextFrame;
      bDecoded = true;
      continue;
    }
    if (m_nNextFrame == 0) {
      Lose("the camera's file cannot be read any more");
      return false;
    }
    // End of the file: its length is known now; continue in the next pass.
    m_nFrameCount = m_nNextFrame;
    WrapToFrameCount(due);
    if (due == m_nCurrentFrame) return true;
    if (!RestartVideo()) return false;
    bDecoded = false;
  }
  if (!bDecoded) return true;
  if (!m_video.retrieve(m_decoded) || m_decoded.empty() || m_decoded.type() != CV_8UC3) return false;
  std::swap(m_picture, m_decoded);
  m_nCurrentFrame = m_nNextFrame - 1;
  return true;
}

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
