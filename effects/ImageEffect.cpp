#include "effects/ImageEffect.h"

#include "effects/PixelBlend.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vidorra {
namespace {

int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// A new image of width × height holding source scaled bilinearly; empty on failure.
cv::Mat Scaled(const cv::Mat& source, int width, int height) {
  cv::Mat scaled;
  try {
    cv::resize(source, scaled, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
  } catch (const cv::Exception&) {
    scaled.release();
  }
  return scaled;
}

}  // namespace

void BlendImageOntoFrame(cv::Mat& frame, const cv::Mat& image, const cv::Mat* mask, cv::Point position) {
  if (frame.empty() || image.empty() || frame.type() != CV_8UC3 || image.type() != CV_8UC3) return;
  const bool masked = mask != nullptr && !mask->empty();
  // A mask of another size or form cannot say which pixels show: draw nothing.
  if (masked && (mask->type() != CV_8UC1 || mask->size() != image.size())) return;

  const int64_t px = position.x;
  const int64_t py = position.y;
  const int64_t x0 = std::max<int64_t>(px, 0);
  const int64_t x1 = std::min<int64_t>(px + image.cols, frame.cols);
  const int64_t y0 = std::max<int64_t>(py, 0);
  const int64_t y1 = std::min<int64_t>(py + image.rows, frame.rows);
  if (x0 >= x1 || y0 >= y1) return;
  const size_t count = static_cast<size_t>(x1 - x0);
  // Whether the image's pixels lie within the frame's memory (a view of the frame).
  const uint8_t* frameStart = frame.datastart;
  const uint8_t* imageStart = image.datastart;
  const bool overlap = imageStart < frame.dataend && frameStart < image.dataend;

  for (int64_t y = y0; y < y1; ++y) {
    uint8_t* f = frame.ptr<uint8_t>(static_cast<int>(y)) + x0 * 3;
    const uint8_t* o = image.ptr<uint8_t>(static_cast<int>(y - py)) + (x0 - px) * 3;
    if (!masked) {
      std::memmove(f, o, count * 3);  // memmove: an image may be a view of the frame
      continue;
    }
    const uint8_t* m = mask->ptr<uint8_t>(static_cast<int>(y - py)) + (x0 - px);
    if (overlap) {
      // An image that is a view of the frame: pixel by pixel in order, as the plain loop reads.
      BlendMaskedRow(BlendKernel::kPlain, f, o, m, count);
    } else {
      BlendMaskedRow(f, o, m, count);
    }
  }
}

bool CImageEffect::Apply(cv::Mat& frame, bool showSelection) {
  if (frame.empty() || frame.type() != CV_8UC3) return false;
  const cv::Point position = GetPosition();
  const cv::Size size = GetSize();
  ResizeImages(size.width, size.height);
  UpdateImages(frame);
  cv::Mat* image = GetCurrentImage(frame);
  if (showSelection && IsSelected()) DrawSelectionBorder();
  if (image == nullptr || image->empty() || image->cols <= 0 || image->rows <= 0) return false;
  if (m_turnDegrees == 0.f) {
    BlendImageOntoFrame(frame, *image, GetCurrentMask(), position);
  } else {
    BlendTurned(frame, *image, GetCurrentMask(), position);
  }
  return true;
}

void CImageEffect::SetTurn(float degrees, cv::Point2f centre) {
  m_turnDegrees = std::isfinite(degrees) ? degrees : 0.f;
  m_turnCentre = centre;
}

void CImageEffect::BlendTurned(cv::Mat& frame, const cv::Mat& image, const cv::Mat* mask, cv::Point position) {
  if (image.type() != CV_8UC3) return;
  const bool masked = mask != nullptr && !mask->empty();
  if (masked && (mask->type() != CV_8UC1 || mask->size() != image.size())) return;
  // Image pixel (u, v) lands at R · ((u, v) + position − centre) + centre.
  const double radians = static_cast<double>(m_turnDegrees) * CV_PI / 180.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  const double dx = position.x - m_turnCentre.x;
  const double dy = position.y - m_turnCentre.y;
  const double tx = c * dx - s * dy + m_turnCentre.x;
  const double ty = s * dx + c * dy + m_turnCentre.y;
  // The frame pixels the turned image can touch (pixel centres at whole coordinates).
  double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
  for (const cv::Point2d corner : {cv::Point2d(-0.5, -0.5), cv::Point2d(image.cols - 0.5, -0.5),
                                   cv::Point2d(-0.5, image.rows - 0.5), cv::Point2d(image.cols - 0.5, image.rows - 0.5)}) {
    const double x = c * corner.x - s * corner.y + tx;
    const double y = s * corner.x + c * corner.y + ty;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  const double limit = 4.0 * (frame.cols + frame.rows);  // far outside: nothing to draw
  if (!(right > -1.0 && bottom > -1.0 && left < frame.cols && top < frame.rows) || right - left > limit ||
      bottom - top > limit) {
    return;
  }
  const cv::Rect reach = cv::Rect(cv::Point(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top))),
                                  cv::Point(static_cast<int>(std::ceil(right)) + 1,
                                            static_cast<int>(std::ceil(bottom)) + 1)) &
                         cv::Rect(0, 0, frame.cols, frame.rows);
  if (reach.empty()) return;
  const cv::Matx23d toReach(c, -s, tx - reach.x, s, c, ty - reach.y);
  try {
    const cv::Mat* alpha = mask;
    if (!masked) {
      m_opaqueMask.create(image.size(), CV_8UC1);
      m_opaqueMask.setTo(255);
      alpha = &m_opaqueMask;
    }
    // The colour runs on past the edge, the alpha falls to 0 there: edges blend, never darken.
    cv::warpAffine(image, m_turnedImage, toReach, reach.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpAffine(*alpha, m_turnedMask, toReach, reach.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
  } catch (const cv::Exception&) {  // a picture too large to turn: draw nothing
    return;
  }
  BlendImageOntoFrame(frame, m_turnedImage, &m_turnedMask, reach.tl());
}

bool CImageEffect::GetRect(EffectRect& rect) const {
  const cv::Point position = GetPosition();
  const cv::Size size = GetSize();
  rect.left = position.x;
  rect.top = position.y;
  rect.right = SaturatingAdd(position.x, size.width);
  rect.bottom = SaturatingAdd(position.y, size.height);
  return true;
}

HitCode CImageEffect::HitTest(int x, int y) {
  EffectRect rect;
  GetRect(rect);
  if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return kHitNone;
  const int64_t b = kBorderWidth;
  const int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  const bool verticallyInside = top + b < y && y < bottom - b;
  const bool nearTop = y <= top + b;
  if (left + b < x && x < right - b) {
    if (verticallyInside) return kHitInside;
    return nearTop ? kHitTop : kHitBottom;
  }
  if (x <= left + b) {
    if (verticallyInside) return kHitLeft;
    return nearTop ? kHitTopLeft : kHitBottomLeft;
  }
  if (verticallyInside) return kHitRight;
  return nearTop ? kHitTopRight : kHitBottomRight;
}

cv::Mat* CImageEffect::GetCurrentImage(cv::Mat& /*frame*/) { return &m_currentImage; }

cv::Mat* CImageEffect::GetCurrentMask() { return m_currentMask.empty() ? nullptr : &m_currentMask; }

void CImageEffect::UpdateImages(cv::Mat& /*frame*/) {
  // Regenerated every frame, so whatever was drawn into the current image (a selection
  // border) never accumulates. resize reuses the current buffers: no reallocation.
  try {
    if (!m_sourceImage.empty() && !m_currentImage.empty()) {
      cv::resize(m_sourceImage, m_currentImage, m_currentImage.size(), 0, 0, cv::INTER_LINEAR);
    }
    if (!m_sourceMask.empty() && !m_currentMask.empty()) {
      cv::resize(m_sourceMask, m_currentMask, m_currentMask.size(), 0, 0, cv::INTER_LINEAR);
    }
  } catch (const cv::Exception&) {
    // The current images keep what they held; the next frame tries again.
  }
}

void CImageEffect::DrawSelectionBorder() {
  if (m_currentImage.empty() || m_currentImage.type() != CV_8UC3) return;
  const int rows = m_currentImage.rows;
  const int cols = m_currentImage.cols;
  const size_t band = static_cast<size_t>(std::min(kBorderWidth, cols)) * 3;
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = m_currentImage.ptr<uint8_t>(y);
    if (y < kBorderWidth || y >= rows - kBorderWidth) {
      std::memset(row, kBorderGrey, static_cast<size_t>(cols) * 3);
    } else {
      std::memset(row, kBorderGrey, band);
      std::memset(row + static_cast<size_t>(cols) * 3 - band, kBorderGrey, band);
    }
  }
}

void CImageEffect::ResizeImages(int width, int height) {
  if (width <= 0 || height <= 0) return;
  const cv::Size size(width, height);
  // Each gets a new buffer of its own, so nothing that shared the old one sees a change.
  if (!m_currentImage.empty() && m_currentImage.size() != size) {
    cv::Mat scaled = Scaled(m_currentImage, width, height);
    if (!scaled.empty()) m_currentImage = scaled;
  }
  if (!m_currentMask.empty() && m_currentMask.size() != size) {
    cv::Mat scaled = Scaled(m_currentMask, width, height);
    if (!scaled.empty()) m_currentMask = scaled;
  }
}

}  // namespace vidorra
