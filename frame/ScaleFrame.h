#pragma once
// Scaling of a frame picture to another size, shared by the frame pass, the camera slot and the
// locked output image. Any thread.

#include <opencv2/core.hpp>

namespace vidorra {

// Scales source (CV_8UC3) bilinearly into target at size, byte for byte as cv::resize with
// INTER_LINEAR; a plain copy when the sizes match. Runs on the calling thread (its own kernel
// keeps a few plans per thread). May throw cv::Exception (callers catch it where they call OpenCV).
void ScaleFrame(const cv::Mat& source, cv::Mat& target, cv::Size size);

}  // namespace vidorra
