// CLockedImage: what a reader copies is the latest write scaled as ScaleFrame scales it, even
// though the scaling waits for the first read.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "frame/LockedImage.h"
#include "frame/ScaleFrame.h"
#include "tests/support/RandomPicture.h"

namespace vidorra {
namespace {

using test::RandomPicture;

bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(LockedImageTest, AReadGivesTheLatestWriteScaledAtItsSize) {
  struct Case {
    cv::Size source, target;
  };
  // Read in between: the next write scales at once; not read: the read scales.
  for (const bool readBetween : {false, true}) {
    for (const Case& c : {Case{{480, 360}, {640, 480}}, Case{{640, 480}, {480, 360}}, Case{{480, 360}, {480, 360}},
                          Case{{480, 360}, {1280, 720}}}) {
      SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target << (readBetween ? ", read between" : ""));
      CLockedImage image;
      image.Reset(c.target);
      cv::Mat older = RandomPicture(c.source, 1);
      cv::Mat latest = RandomPicture(c.source, 2);
      ASSERT_TRUE(image.WriteScaled(older, c.target));
      cv::Mat between;
      if (readBetween) {
        ASSERT_TRUE(image.CopyTo(between));
      }
      ASSERT_TRUE(image.WriteScaled(latest, c.target));
      cv::Mat expected;
      ScaleFrame(latest, expected, c.target);
      latest.setTo(cv::Scalar::all(7));  // the writer reuses its picture at once
      EXPECT_EQ(image.GetSize(), c.target);
      cv::Mat first, second;
      ASSERT_TRUE(image.CopyTo(first));
      ASSERT_TRUE(image.CopyTo(second));
      EXPECT_TRUE(SameBytes(first, expected));
      EXPECT_TRUE(SameBytes(second, expected));
    }
  }
}

TEST(LockedImageTest, SizesResetAndRefusedWrites) {
  CLockedImage image;
  cv::Mat out;
  EXPECT_FALSE(image.CopyTo(out));
  EXPECT_FALSE(image.WriteScaled(cv::Mat()));
  EXPECT_FALSE(image.WriteScaled(cv::Mat(4, 4, CV_8UC1)));

  // An empty image takes the first picture's size; later writes without a size keep it.
  const cv::Mat small = RandomPicture({320, 240}, 3);
  ASSERT_TRUE(image.WriteScaled(small));
  EXPECT_EQ(image.GetSize(), cv::Size(320, 240));
  const cv::Mat large = RandomPicture({640, 480}, 4);
  ASSERT_TRUE(image.WriteScaled(large));
  EXPECT_EQ(image.GetSize(), cv::Size(320, 240));
  cv::Mat expected;
  ScaleFrame(large, expected, {320, 240});
  ASSERT_TRUE(image.CopyTo(out));
  EXPECT_TRUE(SameBytes(out, expected));

  // A reset drops a picture that waits for its scaling.
  ASSERT_TRUE(image.WriteScaled(small, {640, 480}));
  image.Reset({100, 50});
  ASSERT_TRUE(image.CopyTo(out));
  EXPECT_TRUE(SameBytes(out, cv::Mat(50, 100, CV_8UC3, cv::Scalar::all(0))));
  image.Reset({0, 0});
  EXPECT_FALSE(image.CopyTo(out));
  EXPECT_EQ(image.GetSize(), cv::Size());
}

}  // namespace
}  // namespace vidorra
