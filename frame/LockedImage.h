#pragma once
// CLockedImage: one frame image shared between threads. Every access holds m_mutex, which
// guards m_image, so a reader never sees a picture half old and half new and a resize never
// happens under a reader. Any thread.

#include <opencv2/core.hpp>

#include <mutex>

namespace vidorra {

class CLockedImage {
 public:
  // Makes the image a black CV_8UC3 image of size (empty for a zero size).
  void Reset(cv::Size size);
  // Scales source (CV_8UC3) bilinearly into the image at size, which the image takes first;
  // with an empty size at the image's current size (an empty image takes source's size).
  // False when source is empty or the scaling fails.
  bool WriteScaled(const cv::Mat& source, cv::Size size = cv::Size());
  // Copies the image into out (reusing out's pixels when the size matches); false when empty.
  bool CopyTo(cv::Mat& out) const;
  cv::Size GetSize() const;

 private:
  mutable std::mutex m_mutex;
  cv::Mat m_image;
};

}  // namespace vidorra
