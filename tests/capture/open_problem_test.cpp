// Every camera that cannot be opened says why, so the window can show the reason under "Fail to
// open the webcam!": picture and video files (missing, not a file, no permission, neither a
// picture nor a video, too large) and V4L2 devices (gone, no permission, no usable format).

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/FileSource.h"
#include "capture/V4l2Source.h"
#include "capture/WebcamCapture.h"
#include "tests/capture/EmulatedV4l2.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {
namespace {

// The problem CWebcamCapture reports for source, which must fail to open.
std::string OpenProblemOf(std::unique_ptr<ICaptureSource> source) {
  CWebcamCapture camera;
  EXPECT_FALSE(camera.Open(std::move(source)));
  return camera.GetOpenProblem();
}

// A PNG file of signature and header only, declaring width × height.
void WritePngHeader(const std::string& path, uint32_t width, uint32_t height) {
  std::ofstream out(path, std::ios::binary);
  const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                static_cast<unsigned char>(width >> 24), static_cast<unsigned char>(width >> 16),
                                static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width),
                                static_cast<unsigned char>(height >> 24), static_cast<unsigned char>(height >> 16),
                                static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
                                8, 2, 0, 0, 0};
  out.write(reinterpret_cast<const char*>(head), sizeof head);
}

// A JPEG file cut after its frame header (an APP0 segment first), declaring width × height.
void WriteJpegHeader(const std::string& path, uint16_t width, uint16_t height) {
  std::ofstream out(path, std::ios::binary);
  const unsigned char head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xC0, 0, 11, 8,
                                static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
                                static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width), 1, 1, 0x11, 0};
  out.write(reinterpret_cast<const char*>(head), sizeof head);
}

TEST(CameraOpenProblem, FileCamerasSayWhyTheyCannotBeOpened) {
  CTempFolder folder;
  const std::string missing = folder.File("missing.png");
  const std::string text = folder.File("notes.txt");
  std::ofstream(text) << "not a picture";
  const std::string hugePng = folder.File("huge.png");
  WritePngHeader(hugePng, 20000, 20000);
  const std::string hugeJpeg = folder.File("huge.jpg");
  WriteJpegHeader(hugeJpeg, 9000, 100);
  // A picture too wide that has no header the source reads ahead: measured once decoded.
  const std::string wideBmp = folder.File("wide.bmp");
  ASSERT_TRUE(cv::imwrite(wideBmp, cv::Mat(2, kMaxFileCameraSide + 2, CV_8UC3, cv::Scalar(1, 2, 3))));
  struct Case {
    std::string path;
    std::string problem;
  } cases[] = {
      {missing, "the file \"" + missing + "\" does not exist"},
      {folder.File("gone/clip.avi"), "the file \"" + folder.File("gone/clip.avi") + "\" does not exist"},
      {folder.Path(), "\"" + folder.Path() + "\" is not a file"},
      {text, "\"" + text + "\" is neither a picture nor a video that can be read"},
      {hugePng, "the picture of \"" + hugePng + "\" is too large (20000 x 20000; at most 7680 x 4320)"},
      {hugeJpeg, "the picture of \"" + hugeJpeg + "\" is too large (9000 x 100; at most 7680 x 4320)"},
      {wideBmp, "the picture of \"" + wideBmp + "\" is too large (7682 x 2; at most 7680 x 4320)"},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenProblemOf(std::make_unique<CFileSource>(c.path)), c.problem) << c.path;

  // Without permission to read (root reads anything, so only as another user).
  if (::geteuid() != 0) {
    const std::string locked = folder.File("locked.png");
    ASSERT_TRUE(cv::imwrite(locked, cv::Mat(4, 4, CV_8UC3)));
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(OpenProblemOf(std::make_unique<CFileSource>(locked)), "no permission to read the file \"" + locked + "\"");
  }

  // A camera that opens has no problem, also after one that failed; a tiny picture is fine.
  const std::string dot = folder.File("dot.png");
  ASSERT_TRUE(cv::imwrite(dot, cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 255))));
  CWebcamCapture camera;
  EXPECT_FALSE(camera.Open(std::make_unique<CFileSource>(missing)));
  ASSERT_TRUE(camera.Open(std::make_unique<CFileSource>(dot)));
  EXPECT_EQ(camera.GetOpenProblem(), "");
  EXPECT_EQ(camera.GetWidth(), 1);
  EXPECT_FALSE(camera.Open(-1));
  EXPECT_EQ(camera.GetOpenProblem(), "the camera is no longer there");
}

TEST(CameraOpenProblem, V4l2CamerasSayWhyTheyCannotBeOpened) {
  CEmulatedV4l2 v4l2;
  SEmulatedCamera locked;
  locked.bPermissionDenied = true;
  SEmulatedCamera refusing;
  refusing.bRefuseFormat = true;
  const std::string lockedNode = v4l2.Plug(0, locked);
  const std::string refusingNode = v4l2.Plug(1, refusing);
  const std::string goneNode = v4l2.Plug(2, SEmulatedCamera{});
  v4l2.Unplug(goneNode);

  std::string problem = OpenProblemOf(std::make_unique<CV4l2Source>(lockedNode, &v4l2));
  EXPECT_EQ(problem.rfind("\"" + lockedNode + "\": no permission to open it; ", 0), 0u) << problem;
  EXPECT_EQ(OpenProblemOf(std::make_unique<CV4l2Source>(refusingNode, &v4l2)),
            "\"" + refusingNode + "\": the camera delivers no pictures in a usable format (Invalid argument)");
  problem = OpenProblemOf(std::make_unique<CV4l2Source>(goneNode, &v4l2));
  EXPECT_EQ(problem, "\"" + goneNode + "\": the camera is not there (unplugged?)");
}

}  // namespace
}  // namespace vidorra::test
