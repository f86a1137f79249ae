// The V4L2 device layer's decisions, without a device: which nodes are cameras, in which
// order, which frame size is chosen, and how a driver's buffer is copied into the frame.

#include "capture/V4l2Source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "CaptureTestFiles.h"

namespace vidorra {
namespace {

// Feeds hand-filled V4L2 structs, size lists, temporary folders and byte buffers to the free
// functions of the capture layer and compares what comes back. The pieces follow the path of a
// capture: the driver's size answers become a list, one size is picked from it, nodes are found
// and filtered, and a raw buffer ends up in a BGR frame. The last test goes through CV4l2Source
// itself, with paths on which Open must fail. Most tests are tables whose label is printed when a
// case fails.
TEST(V4l2Choice, Takes640x480ElseTheLast640WideSizeElseTheCurrentOne) {
  struct Case {
    const char* what;
    std::vector<cv::Size> sizes;
    // The fallback when no offered size is 640 wide. It is returned even if it is missing from
    // sizes, as with 1920 x 1080 in the 641 case.
    cv::Size current;
    cv::Size expected;
  };
  const Case cases[] = {
      {"no sizes offered", {}, {1280, 720}, {1280, 720}},
      {"one 640-wide size", {{320, 240}, {640, 480}, {1280, 720}}, {1280, 720}, {640, 480}},
      {"640 x 480 before 640 x 360", {{640, 480}, {640, 360}, {1280, 720}}, {320, 240}, {640, 480}},
      {"640 x 480 after 640 x 360", {{640, 360}, {640, 480}}, {320, 240}, {640, 480}},
      {"several without 480: the last wins", {{640, 400}, {640, 360}, {1280, 720}}, {320, 240}, {640, 360}},
      {"across two formats", {{640, 360}, {1280, 720}, {320, 240}, {640, 480}}, {320, 240}, {640, 480}},
      {"none 640 wide", {{320, 240}, {800, 600}}, {800, 600}, {800, 600}},
      {"641 is not 640", {{641, 480}, {639, 480}}, {1920, 1080}, {1920, 1080}},
      {"height is not looked at", {{640, 1000}}, {320, 240}, {640, 1000}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseCaptureSize(c.sizes, c.current), c.expected) << c.what;
}

TEST(V4l2Choice, ARequestedSizeWinsWhenOfferedElseTheUsualChoice) {
  // Contains 640 x 480, so a refused or absent request is recognisable by that result.
  const std::vector<cv::Size> sizes = {{1280, 720}, {640, 480}, {640, 360}};
  EXPECT_EQ(ChooseCaptureSize(sizes, {320, 240}, {1280, 720}), cv::Size(1280, 720));
  EXPECT_EQ(ChooseCaptureSize(sizes, {320, 240}, {640, 360}), cv::Size(640, 360));
  EXPECT_EQ(ChooseCaptureSize(sizes, {320, 240}, {1920, 1080}), cv::Size(640, 480)) << "not offered";
  // An empty size means that nothing was requested.
  EXPECT_EQ(ChooseCaptureSize(sizes, {320, 240}, {}), cv::Size(640, 480));
  // The expected order is by falling area, not by width: 480 x 640 has 307200 pixels and precedes
  // 640 x 360 with 230400. 640 x 480 ties with 480 x 640 and comes first, and the repeated 640 x
  // 360 appears once.
  EXPECT_EQ(SortedDistinctSizes({{640, 360}, {1280, 720}, {640, 480}, {640, 360}, {480, 640}}),
            (std::vector<cv::Size>{{1280, 720}, {640, 480}, {480, 640}, {640, 360}}));
}

TEST(V4l2Choice, ReadsDiscreteSizesAndThe640WideSizeOfARange) {
  const auto discrete = [](uint32_t w, uint32_t h) {
    v4l2_frmsizeenum e{};
    e.type = V4L2_FRMSIZE_TYPE_DISCRETE;
    // discrete and stepwise share a union, so type decides which of the two may be read.
    e.discrete = {w, h};
    return e;
  };
  const auto range = [](uint32_t type, v4l2_frmsize_stepwise s) {
    v4l2_frmsizeenum e{};
    e.type = type;
    e.stepwise = s;
    return e;
  };
  struct Case {
    const char* what;
    v4l2_frmsizeenum answer;
    std::vector<cv::Size> expected;
  };
  // The six range numbers are minimum, maximum and step of the width, then of the height. Steps
  // count from the minimum, not from zero: widths 16, 116, ... 616, 716 miss 640, so nothing is
  // added. A height of 480 is fitted into the range: a maximum of 300 gives 300, and steps of 7
  // from 1 give 1 + 68 * 7 = 477.
  const Case cases[] = {
      {"discrete", discrete(1280, 720), {{1280, 720}}},
      {"stepwise containing 640", range(V4L2_FRMSIZE_TYPE_STEPWISE, {16, 1920, 16, 16, 1080, 8}), {{640, 480}}},
      {"continuous", range(V4L2_FRMSIZE_TYPE_CONTINUOUS, {1, 4096, 1, 1, 4096, 1}), {{640, 480}}},
      {"640 below the range", range(V4L2_FRMSIZE_TYPE_STEPWISE, {800, 1920, 16, 600, 1080, 8}), {}},
      {"640 off the width steps", range(V4L2_FRMSIZE_TYPE_STEPWISE, {16, 1920, 100, 16, 1080, 8}), {}},
      {"height clamped to the range", range(V4L2_FRMSIZE_TYPE_STEPWISE, {320, 640, 320, 100, 300, 100}), {{640, 300}}},
      {"height on its steps", range(V4L2_FRMSIZE_TYPE_STEPWISE, {640, 640, 1, 1, 1000, 7}), {{640, 477}}},
  };
  for (const Case& c : cases) {
    std::vector<cv::Size> sizes;
    AppendFrameSizes(c.answer, sizes);
    EXPECT_EQ(sizes, c.expected) << c.what;
  }
}

TEST(V4l2Devices, CountsOnlyNodesThatCaptureVideo) {
  struct Case {
    const char* what;
    uint32_t capabilities;
    // What this one node can do, while capabilities covers the whole physical device. The field is
    // valid only if capabilities has V4L2_CAP_DEVICE_CAPS; without that flag the decision rests on
    // capabilities. The metadata case depends on this, because its camera captures video but the
    // node itself does not.
    uint32_t deviceCaps;
    bool bCapture;
  };
  const Case cases[] = {
      {"camera node", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS,
       V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, true},
      {"metadata node of the same camera",
       V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS,
       V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING, false},
      {"old driver without device caps", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE, 0, true},
      {"output device", V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_DEVICE_CAPS, V4L2_CAP_VIDEO_OUTPUT, false},
      {"multi-planar only", V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_DEVICE_CAPS, V4L2_CAP_VIDEO_CAPTURE_MPLANE,
       false},
  };
  for (const Case& c : cases) {
    v4l2_capability cap{};
    cap.capabilities = c.capabilities;
    cap.device_caps = c.deviceCaps;
    EXPECT_EQ(IsVideoCaptureNode(cap), c.bCapture) << c.what;
  }

  v4l2_capability cap{};
  std::memset(cap.card, 'x', sizeof(cap.card));  // a full card name has no terminating zero
  EXPECT_EQ(CardName(cap), std::string(sizeof(cap.card), 'x'));
  // Overwrites only the first ten bytes, terminator included. The x characters behind them remain,
  // so the name has to end at the zero.
  std::strcpy(reinterpret_cast<char*>(cap.card), "HD Webcam");
  EXPECT_EQ(CardName(cap), "HD Webcam");
}

TEST(V4l2Devices, ListsVideoNodesInNumericOrderAndSkipsWhatIsNoDevice) {
  test::CTempFolder folder;
  // Text order would put video10 before video2. Names without a number, with letters after it or
  // with another prefix are left out. These are ordinary files, so listing goes by name and does
  // not require a working device.
  for (const char* name : {"video10", "video2", "video0", "video", "videox", "video1a", "radio0", "vbi0"}) {
    std::ofstream(folder.File(name)) << "not a device";
  }
  const std::vector<std::string> nodes = ListVideoNodes(folder.File(""));
  EXPECT_EQ(nodes, (std::vector<std::string>{folder.File("video0"), folder.File("video2"), folder.File("video10")}));
  EXPECT_TRUE(ListVideoNodes(folder.File("missing")).empty());
}

TEST(V4l2Frames, CopiesWholeFramesOnlyAndNeverReadsPastTheBuffer) {
  // A 4 x 3 frame: 12 bytes a row. Every buffer is allocated at exactly its stated size, so
  // a read past its end shows under AddressSanitizer.
  struct Case {
    const char* what;
    size_t bytes;
    size_t bytesPerLine;
    bool bCopied;
  };
  // The last row needs no padding, so the smallest accepted buffer is bytesPerLine * 2 + 12 bytes:
  // 44 for a stride of 16, and 43 is refused. A stride below the 12 bytes of a row is refused
  // however large the buffer is.
  const Case cases[] = {
      {"exact", 36, 12, true},
      {"padded rows, last row unpadded", 16 * 2 + 12, 16, true},
      {"padded rows", 48, 16, true},
      {"oversized buffer", 1000, 12, true},
      {"one byte short", 35, 12, false},
      {"padded rows, one byte short", 16 * 2 + 11, 16, false},
      {"empty", 0, 12, false},
      {"rows narrower than the frame", 100, 9, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(c.bytes);
    // The first 65 bytes never take the value 200, so a copied byte cannot be mistaken for the
    // frame's fill below.
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i * 7 + 1);
    cv::Mat frame(3, 4, CV_8UC3, cv::Scalar(200, 200, 200));
    EXPECT_EQ(CopyBgr24Buffer(buffer.data(), buffer.size(), c.bytesPerLine, frame), c.bCopied) << c.what;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 12; ++x) {
        // After a refusal the frame must still hold its fill, so a partly copied frame fails too.
        // After a copy, the source offset advances by the stride, which skips the padding.
        const uint8_t expected = c.bCopied ? buffer[size_t(y) * c.bytesPerLine + size_t(x)] : 200;
        ASSERT_EQ(frame.ptr(y)[x], expected) << c.what << " row " << y << " byte " << x;
      }
    }
  }
  cv::Mat frame(3, 4, CV_8UC3);
  EXPECT_FALSE(CopyBgr24Buffer(nullptr, 36, 12, frame));
  cv::Mat grey(3, 4, CV_8UC1);
  std::vector<uint8_t> buffer(36);
  // The buffer would suffice for a BGR frame, but the target has one channel, so the call must
  // refuse it.
  EXPECT_FALSE(CopyBgr24Buffer(buffer.data(), buffer.size(), 12, grey));
}

TEST(V4l2Source, DoesNotOpenWhatIsNoCaptureDevice) {
  test::CTempFolder folder;
  std::ofstream(folder.File("video0")) << "not a device";
  // Three different failures: an ordinary file, a path that does not exist, and a character device
  // that is not a V4L2 one.
  for (const std::string& path : {folder.File("video0"), folder.File("video1"), std::string("/dev/null")}) {
    CV4l2Source source(path);
    EXPECT_FALSE(source.Open()) << path;
    EXPECT_EQ(source.GetFrameSize(), cv::Size()) << path;
    cv::Mat frame(480, 640, CV_8UC3);
    // Reading after a failed Open has to return false, and the Close that follows must cope with a
    // source that never opened.
    EXPECT_FALSE(source.ReadFrame(frame, std::chrono::milliseconds(10))) << path;
    source.Close();
  }
}

}  // namespace
}  // namespace vidorra
