// The parts of the v4l2loopback output that need no device: the device choice, the format
// given to it and the sizes written.
#include "output/LoopbackOutput.h"

#include <gtest/gtest.h>

#include "capture/V4l2Context.h"
#include "frame/LockedImage.h"
#include "tests/support/TempFolder.h"

namespace vidorra {
namespace {

// The order of the list decides, not the device number: with video4 listed before video3, video4
// is chosen. The driver name has to match as a whole, so "v4l2loopback-x" does not count, and an
// empty result means that no node fits.
TEST(LoopbackOutputTest, ChoosesTheFirstLoopbackNodeThatTakesOutput) {
  const SVideoNodeInfo camera{"/dev/video0", "uvcvideo", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING};
  const SVideoNodeInfo metadata{"/dev/video1", "uvcvideo", V4L2_CAP_META_CAPTURE};
  // A loopback node that reports capture without output cannot be written to, so it is passed over
  // although its driver matches.
  const SVideoNodeInfo loopbackReadOnly{"/dev/video2", "v4l2loopback", V4L2_CAP_VIDEO_CAPTURE};
  const SVideoNodeInfo loopback{"/dev/video3", "v4l2loopback", V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_VIDEO_CAPTURE};
  const SVideoNodeInfo second{"/dev/video4", "v4l2loopback", V4L2_CAP_VIDEO_OUTPUT};
  const SVideoNodeInfo lookalike{"/dev/video5", "v4l2loopback-x", V4L2_CAP_VIDEO_OUTPUT};
  const struct {
    std::vector<SVideoNodeInfo> nodes;
    std::string chosen;
  } cases[] = {
      {{camera, metadata, loopbackReadOnly, loopback, second}, "/dev/video3"},
      {{second, loopback}, "/dev/video4"},
      {{camera, metadata, loopbackReadOnly, lookalike}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseLoopbackDevice(c.nodes), c.chosen);
}

TEST(LoopbackOutputTest, FormatDescribesUnpaddedProgressiveRows) {
  const v4l2_format yuyv = LoopbackFormat({640, 480}, EOutputFormat::kYuy2);
  EXPECT_EQ(yuyv.type, V4L2_BUF_TYPE_VIDEO_OUTPUT);
  EXPECT_EQ(yuyv.fmt.pix.width, 640u);
  EXPECT_EQ(yuyv.fmt.pix.height, 480u);
  EXPECT_EQ(yuyv.fmt.pix.pixelformat, uint32_t(V4L2_PIX_FMT_YUYV));
  EXPECT_EQ(yuyv.fmt.pix.field, uint32_t(V4L2_FIELD_NONE));
  // Two bytes per pixel and no padding: 640 * 2 = 1280.
  EXPECT_EQ(yuyv.fmt.pix.bytesperline, 1280u);
  EXPECT_EQ(yuyv.fmt.pix.sizeimage, 640u * 480 * 2);
  EXPECT_EQ(yuyv.fmt.pix.colorspace, uint32_t(V4L2_COLORSPACE_SMPTE170M));

  const v4l2_format i420 = LoopbackFormat({320, 240}, EOutputFormat::kI420);
  EXPECT_EQ(i420.fmt.pix.pixelformat, uint32_t(V4L2_PIX_FMT_YUV420));
  // For planar I420 the stride is that of the luma plane, one byte per pixel; the chroma planes
  // show up in sizeimage, 320 * 240 * 3 / 2 = 115200.
  EXPECT_EQ(i420.fmt.pix.bytesperline, 320u);
  EXPECT_EQ(i420.fmt.pix.sizeimage, 320u * 240 * 3 / 2);
  const v4l2_format bgrx = LoopbackFormat({320, 240}, EOutputFormat::kBgrx);
  EXPECT_EQ(bgrx.fmt.pix.pixelformat, uint32_t(V4L2_PIX_FMT_XBGR32));
  EXPECT_EQ(bgrx.fmt.pix.colorspace, uint32_t(V4L2_COLORSPACE_SRGB));
}

TEST(LoopbackOutputTest, FrameSizeIsThePictureSizeInWholeConverterBlocks) {
  // Sizes are rounded down to multiples of 8 by 4: 642 x 482 loses 2 each way, and 513 x 7 becomes
  // 512 x 4. Rounding 3 x 2 down would give 0 x 0, so the smallest result is one block, 8 x 4.
  const std::pair<cv::Size, cv::Size> cases[] = {
      {{640, 480}, {640, 480}}, {{642, 482}, {640, 480}}, {{513, 7}, {512, 4}}, {{3, 2}, {8, 4}}};
  for (const auto& [picture, written] : cases) {
    EXPECT_EQ(LoopbackFrameSize(picture), written) << picture;
    EXPECT_TRUE(IsOutputFormatUsable(EOutputFormat::kYuy2, written));
  }
}

TEST(LoopbackOutputTest, NodesThatAreNotDevicesAreLeftOutAndStartFailsCleanly) {
  // An ordinary file stands in for the device, so the failure paths run without the kernel module.
  // Both failed starts have to leave the output not running and its node unregistered in the V4L2
  // context, otherwise the node would vanish from the camera list.
  test::CTempFolder folder;
  // A file named like a video node answers no VIDIOC_QUERYCAP.
  FILE* file = std::fopen(folder.File("video0").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(QueryVideoNodes(folder.Path()).empty());
  CLockedImage picture;
  CV4l2Context v4l2;
  CLoopbackOutput output(picture, v4l2);
  EXPECT_FALSE(output.Start(folder.File("video0")));  // the format cannot be set on a file
  EXPECT_FALSE(output.Start(folder.File("video9")));  // missing
  EXPECT_FALSE(output.IsRunning());
  // A node that is not written stays in the camera list.
  EXPECT_FALSE(v4l2.IsOwnOutputNode(folder.File("video0")));
}

}  // namespace
}  // namespace vidorra
