/*
 * Lays a B G R picture out as I420, YUY2 or BGRx and works out the bytes this takes. Convert
 * checks the picture, the size rule and the capacity before it writes, so the loops and converters
 * after that need no bounds checks of their own. I420 and BGRx are written straight into the
 * destination, while YUY2 passes through a scratch buffer that is kept for the next call.
 */
#include "output/FrameFormat.h"

#include <opencv2/imgproc.hpp>

#include "frame/ColourConversion.h"

namespace vidorra {

// I420 is a full luma plane plus two quarter-size chroma planes, hence 3 / 2. For 640 × 480 that
// is 460800 bytes, against 614400 for YUY2 and 1228800 for BGRx. The sides are widened before they
// are multiplied, so the product is not formed in int.
size_t OutputFrameBytes(EOutputFormat format, cv::Size size) {
  if (size.width <= 0 || size.height <= 0) return 0;
  const size_t pixels = size_t(size.width) * size_t(size.height);
  switch (format) {
    case EOutputFormat::kI420:
      return pixels * 3 / 2;
    case EOutputFormat::kYuy2:
      return pixels * 2;
    case EOutputFormat::kBgrx:
      return pixels * 4;
  }
  return 0;
}

int OutputFrameStride(EOutputFormat format, int width) {
  switch (format) {
    case EOutputFormat::kI420:
      return width;
    case EOutputFormat::kYuy2:
      return width * 2;
    case EOutputFormat::kBgrx:
      return width * 4;
  }
  return 0;
}

bool IsOutputFormatUsable(EOutputFormat format, cv::Size size) {
  if (size.width <= 0 || size.height <= 0) return false;
  if (format == EOutputFormat::kBgrx) return true;
  return size.width % 8 == 0 && size.height % 4 == 0;
}

bool CFrameConverter::Convert(const cv::Mat& frame, EOutputFormat format, uint8_t* destination,
                              size_t capacity) {
  if (frame.empty() || frame.type() != CV_8UC3 || destination == nullptr) return false;
  const cv::Size size = frame.size();
  if (!IsOutputFormatUsable(format, size) || capacity < OutputFrameBytes(format, size)) return false;
  const cv::Mat* source = &frame;
  // The I420 converter is given a pointer, a width and a height but no row stride, so rows with
  // gaps, as in a view into a larger image, must first be packed together.
  if (!frame.isContinuous()) {
    frame.copyTo(m_continuous);
    source = &m_continuous;
  }
  const int width = size.width;
  const int height = size.height;
  switch (format) {
    case EOutputFormat::kI420:
      ConvertBgrToI420(source->data, destination, width, height);
      return true;
    case EOutputFormat::kYuy2: {
      m_i420.resize(OutputFrameBytes(EOutputFormat::kI420, size));
      ConvertBgrToI420(source->data, m_i420.data(), width, height);
      const uint8_t* luma = m_i420.data();
      // For 16 × 8 the luma takes 128 bytes, U starts at 128 and V at 128 + 8 * 4 = 160, ending at
      // 192.
      const uint8_t* u = luma + size_t(width) * height;
      const uint8_t* v = u + size_t(width / 2) * (height / 2);
      for (int y = 0; y < height; ++y) {
        const uint8_t* lumaRow = luma + size_t(y) * width;
        const uint8_t* uRow = u + size_t(y / 2) * (width / 2);
        const uint8_t* vRow = v + size_t(y / 2) * (width / 2);
        uint8_t* out = destination + size_t(y) * width * 2;
        // Each step writes two pixels that share one U and one V. With p = 3, bytes 12 to 15 are
        // luma 6, U 3, luma 7 and V 3.
        for (int p = 0; p < width / 2; ++p) {
          out[4 * p] = lumaRow[2 * p];
          out[4 * p + 1] = uRow[p];
          out[4 * p + 2] = lumaRow[2 * p + 1];
          out[4 * p + 3] = vRow[p];
        }
      }
      return true;
    }
    case EOutputFormat::kBgrx: {
      // Only a header over the caller's memory. Its size and type already are what cvtColor
      // produces, so OpenCV writes in place instead of allocating a new image.
      cv::Mat wrapped(size, CV_8UC4, destination, size_t(width) * 4);
      try {
        cv::cvtColor(*source, wrapped, cv::COLOR_BGR2BGRA);  // alpha 255
      } catch (const cv::Exception&) {
        return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace vidorra
