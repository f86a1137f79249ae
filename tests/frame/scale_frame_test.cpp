// ScaleFrame: byte for byte OpenCV's bilinear scaling (INTER_LINEAR), whether its own kernel or
// cv::resize does the work, at the program's sizes and at awkward ones.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/ScaleFrame.h"
#include "tests/support/RandomPicture.h"

namespace vidorra {
namespace {

using test::RandomPicture;

// The arithmetic written out plainly: weights of 2048 rounded from float, the pixel pairs of a
// row summed, two rows blended with the 16-bit high halves, the last column and the top and
// bottom rows clamped as OpenCV clamps them.
cv::Mat Reference(const cv::Mat& source, cv::Size size) {
  const int sw = source.cols;
  const int sh = source.rows;
  const double sx = 1.0 / (static_cast<double>(size.width) / sw);
  const double sy = 1.0 / (static_cast<double>(size.height) / sh);
  const auto rowSums = [&](int y) {
    std::vector<int> sums(static_cast<size_t>(size.width) * 3);
    for (int dx = 0; dx < size.width; ++dx) {
      float fx = static_cast<float>((dx + 0.5) * sx - 0.5);
      int x = cvFloor(fx);
      fx -= static_cast<float>(x);
      if (x < 0) {
        fx = 0.f;
        x = 0;
      }
      for (int c = 0; c < 3; ++c) {
        const int sum = x < sw - 1 ? source.at<cv::Vec3b>(y, x)[c] * cv::saturate_cast<int16_t>((1.f - fx) * 2048) +
                                         source.at<cv::Vec3b>(y, x + 1)[c] * cv::saturate_cast<int16_t>(fx * 2048)
                                   : source.at<cv::Vec3b>(y, sw - 1)[c] * 2048;
        sums[static_cast<size_t>(dx) * 3 + static_cast<size_t>(c)] = sum;
      }
    }
    return sums;
  };
  cv::Mat out(size, CV_8UC3);
  for (int dy = 0; dy < size.height; ++dy) {
    float fy = static_cast<float>((dy + 0.5) * sy - 0.5);
    const int y = cvFloor(fy);
    fy -= static_cast<float>(y);
    const int b0 = cv::saturate_cast<int16_t>((1.f - fy) * 2048);
    const int b1 = cv::saturate_cast<int16_t>(fy * 2048);
    const std::vector<int> upper = rowSums(std::clamp(y, 0, sh - 1));
    const std::vector<int> lower = rowSums(std::clamp(y + 1, 0, sh - 1));
    for (size_t i = 0; i < upper.size(); ++i) {
      const int v = ((((upper[i] >> 4) * b0) >> 16) + (((lower[i] >> 4) * b1) >> 16) + 2) >> 2;
      out.ptr<uint8_t>(dy)[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
  return out;
}

TEST(ScaleFrameTest, GivesOpenCvsBilinearBytesAtEverySize) {
  struct Case {
    cv::Size source, target;
  };
  const Case cases[] = {
      {{640, 480}, {480, 360}},  {{480, 360}, {640, 480}},   {{320, 240}, {480, 360}}, {{480, 360}, {1280, 720}},
      {{480, 360}, {512, 512}},  {{177, 131}, {480, 360}},   {{1280, 720}, {480, 360}},  // shrunk a lot: cv::resize
      {{640, 480}, {333, 251}},  {{481, 361}, {641, 479}},   {{7, 5}, {13, 11}},       {{1, 1}, {4, 3}},
      {{480, 360}, {479, 1}},    {{1920, 1080}, {480, 360}}, {{176, 144}, {480, 360}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target);
    const cv::Mat source = RandomPicture(c.source, c.source.width + c.target.height);
    cv::Mat scaled;
    ScaleFrame(source, scaled, c.target);
    cv::Mat expected;
    cv::resize(source, expected, c.target, 0, 0, cv::INTER_LINEAR);
    ASSERT_EQ(scaled.size(), c.target);
    EXPECT_EQ(cv::norm(scaled, expected, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(scaled, Reference(source, c.target), cv::NORM_INF), 0);
  }
}

TEST(ScaleFrameTest, ReadsAPartOfALargerPictureAndReusesTheTarget) {
  // A part of a picture (rows not contiguous) into a target that already holds another size,
  // then the same sizes again and a second pair in between (the frame thread's down and up).
  const cv::Mat whole = RandomPicture({700, 500}, 3);
  const cv::Mat part = whole(cv::Rect(30, 10, 640, 480));
  cv::Mat target(100, 100, CV_8UC3, cv::Scalar::all(9));
  for (int round = 0; round < 2; ++round) {
    ScaleFrame(part, target, {480, 360});
    cv::Mat expected;
    cv::resize(part, expected, {480, 360}, 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(cv::norm(target, expected, cv::NORM_INF), 0);
    cv::Mat up;
    ScaleFrame(target, up, {640, 480});
    cv::resize(expected, expected, {640, 480}, 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(cv::norm(up, expected, cv::NORM_INF), 0);
  }
}

}  // namespace
}  // namespace vidorra
