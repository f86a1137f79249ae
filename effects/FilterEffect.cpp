#include "effects/FilterEffect.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/CircleWarpMap.h"
#include "effects/PictureConversion.h"

namespace vidorra {

namespace {

// Emboss: the pixel above-left minus the pixel below-right, about mid-grey (the weights sum
// to 0, so the convolution leaves the factor unused).
constexpr int32_t kEmbossKernel[9] = {0, 0, -1, 0, 0, 0, 1, 0, 0};
constexpr int kEmbossFactor = -1;
constexpr int kEmbossOffset = 127;

// Sepia: saturation removed, then warmed towards red.
constexpr int kSepiaSaturation = -100;
constexpr int kSepiaRed = 60;
constexpr int kSepiaGreen = 20;
constexpr int kSepiaBlue = 0;

constexpr int kNoiseLevel = 50;
constexpr int kSketchThreshold = 100;
constexpr int kBlackWhiteThreshold = 128;  // grey values from here on become white

// Runs one CPicture operation on a picture copy of image and writes the result back.
// A failing operation leaves image unchanged.
template <typename Operation>
bool RunOnPicture(cv::Mat& image, Operation operation) {
  std::unique_ptr<CPicture> picture = ImageToPicture(image);
  if (!picture || !operation(*picture)) return false;
  CopyPictureToImage(*picture, image);
  return true;
}

bool Sepia(cv::Mat& image) {
  return RunOnPicture(image, [](CPicture& p) {
    return p.AdjustSaturation(kSepiaSaturation) && p.ShiftChannels(kSepiaRed, kSepiaGreen, kSepiaBlue);
  });
}

// The part of a picture of size that the picture, mapped by homography, can cover: the
// bounding box of its four corners' images (one pixel of margin for the bilinear edge). When a
// corner maps behind the viewer or the images do not form a convex quad, the mapped picture
// may spread anywhere, so the whole picture. The corners, not the quad's points: a quad with
// two equal points moves its source points too, and the picture then reaches beyond the quad.
cv::Rect CoveredArea(const cv::Matx33d& homography, cv::Size size) {
  const cv::Rect whole(cv::Point(0, 0), size);
  const double w = size.width, h = size.height;
  const cv::Vec3d corners[4] = {{0, 0, 1}, {0, h, 1}, {w, h, 1}, {w, 0, 1}};
  cv::Point2d t[4];
  for (int k = 0; k < 4; ++k) {
    const cv::Vec3d p = homography * corners[k];
    if (!(p[2] > 0)) return whole;
    t[k] = cv::Point2d(p[0] / p[2], p[1] / p[2]);
    if (!std::isfinite(t[k].x) || !std::isfinite(t[k].y)) return whole;
  }
  int sign = 0;
  for (int k = 0; k < 4; ++k) {
    const cv::Point2d a = t[(k + 1) % 4] - t[k];
    const cv::Point2d b = t[(k + 2) % 4] - t[(k + 1) % 4];
    const double turn = a.cross(b);
    const int turnSign = turn > 0 ? 1 : turn < 0 ? -1 : 0;
    if (turnSign == 0 || (sign != 0 && turnSign != sign)) return whole;
    sign = turnSign;
  }
  double left = t[0].x, right = t[0].x, top = t[0].y, bottom = t[0].y;
  for (const cv::Point2d& p : t) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  // Clamp in double first: the corners may map far outside the picture.
  const auto clampX = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, w)); };
  const auto clampY = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, h)); };
  const int x0 = clampX(std::floor(left) - 1), x1 = clampX(std::ceil(right) + 2);
  const int y0 = clampY(std::floor(top) - 1), y1 = clampY(std::ceil(bottom) + 2);
  return cv::Rect(x0, y0, x1 - x0, y1 - y0) & whole;
}

}  // namespace

CFilterEffect::CFilterEffect() {
  SetType(kEffectTypeFilter);
  m_kernel3.fill(1);
  m_kernel5.fill(1);
}

void CFilterEffect::SetQuads(const std::vector<EffectQuad>& quads) {
  if (!quads.empty()) m_quads = quads;  // reuses the list's storage from frame to frame
}

void CFilterEffect::SetLight(int brightness, int saturation, int contrast) {
  m_nBrightness = brightness;
  m_nSaturation = saturation;
  m_nContrast = contrast;
}

void CFilterEffect::SetShift(int red, int green, int blue) {
  m_nShiftRed = red;
  m_nShiftGreen = green;
  m_nShiftBlue = blue;
}

void CFilterEffect::SetKernel(const int32_t* kernel, int factor, int offset) {
  if (kernel == nullptr) return;
  if (m_nFilter == kFilterConvolve5) {
    std::memcpy(m_kernel5.data(), kernel, sizeof(m_kernel5));
  } else {
    std::memcpy(m_kernel3.data(), kernel, sizeof(m_kernel3));
  }
  m_nKernelFactor = factor;
  m_nKernelOffset = offset;
}

void CFilterEffect::UpdateImages(cv::Mat& /*frame*/) {}

void CFilterEffect::ResizeImages(int width, int height) {
  if (width <= 0 || height <= 0) return;
  try {
    m_currentImage.create(height, width, CV_8UC3);  // a new buffer only when the size changes
  } catch (const cv::Exception&) {
    m_currentImage.release();  // no memory for that size: Apply draws nothing this frame
  }
}

cv::Mat* CFilterEffect::GetCurrentImage(cv::Mat& frame) {
  if (m_currentImage.empty() || frame.empty() || frame.type() != CV_8UC3) return nullptr;
  try {
    // A frame-sized effect is filtered right in its current image; otherwise in the
    // scratch copy, which is then scaled into it.
    const bool frameSized = m_currentImage.size() == frame.size();
    cv::Mat& work = frameSized ? m_currentImage : m_work;
    frame.copyTo(work);
    if (!FilterPicture(work)) frame.copyTo(work);  // a failed operation shows the picture unchanged
    if (!frameSized) cv::resize(work, m_currentImage, m_currentImage.size(), 0, 0, cv::INTER_LINEAR);
  } catch (const cv::Exception&) {
    return nullptr;  // could not even copy or scale the frame
  }
  return &m_currentImage;
}

bool CFilterEffect::FilterPicture(cv::Mat& picture) {
  if (picture.empty() || picture.type() != CV_8UC3) return false;
  try {
    switch (m_nFilter) {
      case kFilterGrey:
        Grey(picture);
        return true;
      case kFilterNegative:
        cv::bitwise_not(picture, picture);
        return true;
      case kFilterSketch:
        Sketch(picture);
        return true;
      case kFilterPerspective:
        Perspective(picture);
        return true;
      case kFilterLight:
        return RunOnPicture(picture, [this](CPicture& p) {
          return p.AdjustLight(m_nBrightness, m_nContrast) && p.AdjustSaturation(m_nSaturation);
        });
      case kFilterColourShift:
        return RunOnPicture(picture, [this](CPicture& p) {
          return p.ShiftChannels(m_nShiftRed, m_nShiftGreen, m_nShiftBlue);
        });
      case kFilterEmboss:
        return RunOnPicture(picture, [](CPicture& p) {
          return p.Convolve(kEmbossKernel, 3, kEmbossFactor, kEmbossOffset);
        });
      case kFilterCircleStripes:
        return CircleWarp(picture, 4, 1.0f);
      case kFilterCirclePolar:
        return CircleWarp(picture, 3, 100.0f);
      case kFilterCirclePinch:
        return CircleWarp(picture, 1, 100.0f);
      case kFilterCircleBulge:
        return CircleWarp(picture, 0, 100.0f);
      case kFilterCircleSwirl:
        return CircleWarp(picture, 2, 100.0f);
      case kFilterMirror:
        cv::flip(picture, picture, 1);
        return true;
      case kFilterRotation:
        Rotate(picture);
        return true;
      case kFilterMosaic:
        Mosaic(picture);
        return true;
      case kFilterConvolve3:
      case kFilterConvolve5:
        return RunOnPicture(picture, [this](CPicture& p) {
          const bool five = m_nFilter == kFilterConvolve5;
          for (int pass = KernelPasses(); pass > 0; --pass) {
            if (!p.Convolve(five ? m_kernel5.data() : m_kernel3.data(), five ? 5 : 3, m_nKernelFactor,
                            m_nKernelOffset)) {
              return false;
            }
          }
          return true;
        });
      case kFilterErode:
        // The old C interface eroded with a replicated border.
        cv::erode(picture, picture, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        return true;
      case kFilterBlackWhiteSepia:
        BlackWhite(picture);
        return Sepia(picture);
      case kFilterSepia:
        return Sepia(picture);
      case kFilterNoise:
        return RunOnPicture(picture, [](CPicture& p) { return p.AddNoise(kNoiseLevel); });
      default:
        return true;  // unknown numbers draw the picture unchanged
    }
  } catch (const cv::Exception&) {
    return false;
  }
}

// The picture's CircleWarp (automatic radius) through a map kept while the kind and the size
// stay, applied to the image directly.
bool CFilterEffect::CircleWarp(cv::Mat& picture, int kind, float coefficient) {
  if (!m_circleMap.Build(kind, 0, coefficient, picture.cols, picture.rows)) return false;
  picture.copyTo(m_scratch);
  return m_circleMap.ApplyToImage(m_scratch, picture);
}

// The grey conversion swaps red and blue: the first byte (blue) is weighted as red.
void CFilterEffect::Grey(cv::Mat& picture) {
  cv::cvtColor(picture, m_grey, cv::COLOR_RGB2GRAY);
  cv::cvtColor(m_grey, picture, cv::COLOR_GRAY2BGR);
}

// Black lines on white where the grey Laplacian (aperture 3, replicated border) exceeds 100.
void CFilterEffect::Sketch(cv::Mat& picture) {
  cv::cvtColor(picture, m_grey, cv::COLOR_RGB2GRAY);
  cv::Laplacian(m_grey, m_edges, CV_16S, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
  cv::compare(m_edges, kSketchThreshold, m_grey, cv::CMP_GT);  // 255 above, 0 otherwise
  cv::bitwise_not(m_grey, m_grey);
  cv::cvtColor(m_grey, picture, cv::COLOR_GRAY2BGR);
}

void CFilterEffect::BlackWhite(cv::Mat& picture) {
  cv::cvtColor(picture, m_grey, cv::COLOR_RGB2GRAY);
  cv::threshold(m_grey, m_grey, kBlackWhiteThreshold - 1, 255, cv::THRESH_BINARY);
  cv::cvtColor(m_grey, picture, cv::COLOR_GRAY2BGR);
}

// Every quad shows the whole unchanged picture, perspective-mapped into it, over what the
// picture already holds there; later quads lie over earlier ones.
void CFilterEffect::Perspective(cv::Mat& picture) {
  if (m_quads.empty()) return;
  picture.copyTo(m_scratch);
  const double w = picture.cols;
  const double h = picture.rows;
  for (const EffectQuad& quad : m_quads) {
    cv::Point2d s[4] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    cv::Point2d t[4];
    for (int k = 0; k < 4; ++k) t[k] = cv::Point2d(quad.p[k].x, quad.p[k].y);
    // Two equal neighbouring targets (a triangle given as a quad): move both halfway to
    // their outer neighbours, so a trapezoid shows the matching part of the picture.
    for (int k = 0; k < 3; ++k) {
      if (t[k] != t[k + 1]) continue;
      const int before = (k + 3) % 4;
      const int after = (k + 2) % 4;
      s[k] = (s[k] + s[before]) * 0.5;
      s[k + 1] = (s[k + 1] + s[after]) * 0.5;
      t[k] = (t[k] + t[before]) * 0.5;
      t[k + 1] = (t[k + 1] + t[after]) * 0.5;
      break;
    }
    // Points that give no mapping (all on a line, say) skip this quad, not the others.
    try {
      const cv::Mat homography = cv::findHomography(cv::Mat(4, 2, CV_64F, s), cv::Mat(4, 2, CV_64F, t));
      if (homography.empty()) continue;
      // Only the part of the picture that the warped picture can cover is visited.
      const cv::Rect area = CoveredArea(cv::Matx33d(homography), picture.size());
      if (area.empty()) continue;
      // The inverse as a whole-picture warp computes it, then moved to the area's origin, so
      // that each pixel samples where a whole-picture warp would sample it.
      cv::Mat inverse;
      cv::invert(homography, inverse);
      const cv::Matx33d fromArea = cv::Matx33d(inverse) * cv::Matx33d(1, 0, area.x, 0, 1, area.y, 0, 0, 1);
      cv::Mat target = picture(area);
      cv::warpPerspective(m_scratch, target, cv::Mat(fromArea), area.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                          cv::BORDER_TRANSPARENT);
    } catch (const cv::Exception&) {
      continue;
    }
  }
}

// Turns the picture about its centre. Sampling as the old quadrangle sampler: the matrix
// is built in single precision, its centre terms refer to ((W − 1)/2, (H − 1)/2) of the
// destination, and reads from outside take the nearest border pixel.
void CFilterEffect::Rotate(cv::Mat& picture) {
  const double angle = -static_cast<float>(m_nRotation) * CV_PI / 180.0;
  const float c = static_cast<float>(std::cos(angle));
  const float s = static_cast<float>(std::sin(angle));
  const float cx = static_cast<float>(picture.cols * 0.5);
  const float cy = static_cast<float>(picture.rows * 0.5);
  const double dx = (picture.cols - 1) * 0.5;
  const double dy = (picture.rows - 1) * 0.5;
  const cv::Matx23d toSource(c, s, cx - (c * dx + s * dy),
                             -s, c, cy - (-s * dx + c * dy));
  cv::warpAffine(picture, m_scratch, toSource, picture.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                 cv::BORDER_REPLICATE);
  m_scratch.copyTo(picture);
}

int CFilterEffect::KernelPasses() const { return std::clamp(m_nStrength, 1, kMaxKernelPasses); }

// Every block × block square (kMosaicBlock unless the strength says otherwise) takes the colour
// of its top-left pixel.
void CFilterEffect::Mosaic(cv::Mat& picture) const {
  const int block = m_nStrength > 0 ? std::clamp(m_nStrength, 2, kMaxMosaicBlock) : kMosaicBlock;
  const size_t rowBytes = static_cast<size_t>(picture.cols) * 3;
  for (int y = 0; y < picture.rows; ++y) {
    uint8_t* row = picture.ptr<uint8_t>(y);
    if (y % block != 0) {
      std::memcpy(row, picture.ptr<uint8_t>(y - 1), rowBytes);
      continue;
    }
    const uint8_t* held = row;
    for (int x = 0; x < picture.cols; ++x) {
      uint8_t* pixel = row + static_cast<size_t>(x) * 3;
      if (x % block == 0) {
        held = pixel;
      } else {
        pixel[0] = held[0];
        pixel[1] = held[1];
        pixel[2] = held[2];
      }
    }
  }
}

}  // namespace vidorra
