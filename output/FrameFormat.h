#pragma once
// The pixel formats the program's picture is offered in to other programs, and the one
// conversion of a B G R frame image into each of them. Used by the PipeWire camera node and
// the v4l2loopback output. No Qt.
//
// I420 comes from the project's BT.601 converter (frame/ColourConversion.h). YUY2 is made
// from those same I420 samples (each chroma row serves two picture rows), so the colour
// arithmetic stays in one place. BGRx is the frame with a fourth byte of 255.

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vidorra {

enum class EOutputFormat { kI420, kYuy2, kBgrx };

// The size of one frame of format at size, and the bytes per row of its first plane.
size_t OutputFrameBytes(EOutputFormat format, cv::Size size);
int OutputFrameStride(EOutputFormat format, int width);
// The YUV formats are offered only at widths that are a multiple of 8 and heights that are a
// multiple of 4: the converter's whole blocks, and plane rows that need no padding.
bool IsOutputFormatUsable(EOutputFormat format, cv::Size size);

// Converts frames; keeps a scratch plane between calls, so one converter per thread.
class CFrameConverter {
 public:
  // Writes frame (CV_8UC3, B G R) in format into destination, which holds capacity bytes.
  // False (destination untouched) when the frame is not CV_8UC3, the format is not usable at
  // the frame's size, or capacity is below OutputFrameBytes.
  bool Convert(const cv::Mat& frame, EOutputFormat format, uint8_t* destination, size_t capacity);

 private:
  cv::Mat m_continuous;          // the frame when it is not one block of rows
  std::vector<uint8_t> m_i420;   // I420 samples on the way to YUY2
};

}  // namespace vidorra
