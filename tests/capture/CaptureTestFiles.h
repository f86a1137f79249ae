#pragma once
// Files for the capture tests: a short video whose frames tell their
// index by colour.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <array>
#include <filesystem>
#include <string>

#include "tests/support/TempFolder.h"

namespace vidorra::test {

// Frame k of a test video: its top half has colour kFrameColours[k], its bottom half is black,
// so both the index and the orientation can be read back after compression.
inline const std::array<cv::Scalar, 5> kFrameColours = {
    cv::Scalar(0, 0, 255), cv::Scalar(0, 255, 0), cv::Scalar(255, 0, 0), cv::Scalar(255, 255, 255),
    cv::Scalar(0, 255, 255)};

// Writes frameCount (at most 5) frames of size at fps as Motion JPEG in AVI; false on failure.
inline bool WriteTestVideo(const std::string& path, cv::Size size, int frameCount, double fps) {
  cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, size);
  if (!writer.isOpened()) return false;
  for (int k = 0; k < frameCount; ++k) {
    cv::Mat frame(size, CV_8UC3, cv::Scalar(0, 0, 0));
    frame.rowRange(0, size.height / 2).setTo(kFrameColours[size_t(k)]);
    writer.write(frame);
  }
  writer.release();
  return true;
}

// The index of the test frame a decoded frame shows, or -1 when it shows none of them
// (or is upside down).
inline int FrameIndexOf(const cv::Mat& frame) {
  const cv::Mat top = frame.rowRange(0, frame.rows / 2);
  const cv::Mat bottom = frame.rowRange(frame.rows / 2, frame.rows);
  const cv::Scalar topMean = cv::mean(top);
  const cv::Scalar bottomMean = cv::mean(bottom);
  if (bottomMean[0] + bottomMean[1] + bottomMean[2] > 3 * 20) return -1;
  for (size_t k = 0; k < kFrameColours.size(); ++k) {
    const cv::Scalar d = topMean - kFrameColours[k];
    if (std::abs(d[0]) < 30 && std::abs(d[1]) < 30 && std::abs(d[2]) < 30) return int(k);
  }
  return -1;
}

}  // namespace vidorra::test
