#pragma once
// A B G R picture of uniformly random bytes, the same for the same seed.

#include <opencv2/core.hpp>

namespace vidorra::test {

inline cv::Mat RandomPicture(cv::Size size, int seed) {
  cv::Mat picture(size, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
  return picture;
}

}  // namespace vidorra::test
