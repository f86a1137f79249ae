#include "frame/ScaleFrame.h"

#include <opencv2/imgproc.hpp>

namespace vidorra {

void ScaleFrame(const cv::Mat& source, cv::Mat& target, cv::Size size) {
  if (source.size() == size) {
    source.copyTo(target);
  } else {
    cv::resize(source, target, size, 0, 0, cv::INTER_LINEAR);
  }
}

}  // namespace vidorra
