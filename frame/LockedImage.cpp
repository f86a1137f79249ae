#include "frame/LockedImage.h"

#include "frame/ScaleFrame.h"

namespace vidorra {

void CLockedImage::Reset(cv::Size size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (size.width <= 0 || size.height <= 0) {
    m_image.release();
  } else {
    m_image.create(size, CV_8UC3);
    m_image.setTo(cv::Scalar::all(0));
  }
}

bool CLockedImage::WriteScaled(const cv::Mat& source, cv::Size size) {
  if (source.empty() || source.type() != CV_8UC3) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (size.empty()) size = m_image.empty() ? source.size() : m_image.size();
  try {
    ScaleFrame(source, m_image, size);
  } catch (const cv::Exception&) {
    return false;
  }
  return true;
}

bool CLockedImage::CopyTo(cv::Mat& out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_image.empty()) return false;
  m_image.copyTo(out);
  return true;
}

cv::Size CLockedImage::GetSize() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_image.size();
}

}  // namespace vidorra
