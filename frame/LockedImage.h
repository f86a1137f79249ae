#pragma once
// CLockedImage: one frame image shared between threads. Every access holds m_mutex, which
// guards the members below it, so a reader never sees a picture half old and half new and a
// resize never happens under a reader. Any thread.
//
// A write at another size scales at once while the pictures are being read (the recording,
// the shared camera), on the writer's thread where OpenCV's workers are awake from the frame's
// other work; when the last picture was not read, it keeps the source and scales it on the
// first read that follows, so a picture nobody reads (the output while only the preview is
// shown) costs one copy instead of a scaling. The bytes are those ScaleFrame gives either way.

#include <opencv2/core.hpp>

#include <mutex>

namespace vidorra {

class CLockedImage {
 public:
  // Makes the image a black CV_8UC3 image of size (empty for a zero size).
  void Reset(cv::Size size);
  // Scales source (CV_8UC3) bilinearly into the image at size, which the image takes first;
  // with an empty size at the image's current size (an empty image takes source's size).
  // False when source is empty or not CV_8UC3, or when the scaling fails.
  bool WriteScaled(const cv::Mat& source, cv::Size size = cv::Size());
  // Copies the image into out (reusing out's pixels when the size matches); false when empty
  // or when the scaling fails.
  bool CopyTo(cv::Mat& out) const;
  cv::Size GetSize() const;

 private:
  mutable std::mutex m_mutex;
  cv::Size m_size;               // the image's size, also while its scaling waits
  mutable cv::Mat m_source;      // the picture written last at another size, until scaled
  mutable bool m_bScaled = true;  // m_image holds the picture written last
  mutable bool m_bRead = false;   // the picture written last was read
  mutable cv::Mat m_image;
};

}  // namespace vidorra
