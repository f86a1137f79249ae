/*
 * Holds the latest picture either finished in m_image or pending in m_source, with m_bScaled
 * telling which. WriteScaled picks between the two by whether CopyTo ran since the last write;
 * CopyTo finishes pending work before it copies.
 */
#include "frame/LockedImage.h"

#include "frame/ScaleFrame.h"

namespace vidorra {

void CLockedImage::Reset(cv::Size size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_source.release();
  m_bScaled = true;
  if (size.width <= 0 || size.height <= 0) {
    m_size = cv::Size();
    m_image.release();
  } else {
    m_size = size;
    m_image.create(size, CV_8UC3);
    m_image.setTo(cv::Scalar::all(0));
  }
}

bool CLockedImage::WriteScaled(const cv::Mat& source, cv::Size size) {
  if (source.empty() || source.type() != CV_8UC3) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (size.empty()) size = m_size.empty() ? source.size() : m_size;
  m_size = size;
  const bool readers = m_bRead;
  // When sizes differ, a write right after a read scales at once; another write with no read
  // between only copies its source.
  m_bRead = false;
  if (source.size() == size) {
    source.copyTo(m_image);
    m_bScaled = true;
  } else if (readers) {
    try {
      ScaleFrame(source, m_image, size);
    } catch (const cv::Exception&) {
      return false;
    }
    m_bScaled = true;
  } else {
    source.copyTo(m_source);
    m_bScaled = false;
  }
  return true;
}

bool CLockedImage::CopyTo(cv::Mat& out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bScaled) {
    try {
      ScaleFrame(m_source, m_image, m_size);
    } catch (const cv::Exception&) {
      return false;
    }
    // Reached only on success: after a failed scaling the source stays pending and the next CopyTo
    // tries again.
    m_bScaled = true;
  }
  if (m_image.empty()) return false;
  m_image.copyTo(out);
  m_bRead = true;
  return true;
}

cv::Size CLockedImage::GetSize() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_size;
}

}  // namespace vidorra
