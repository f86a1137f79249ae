#pragma once
// CImageEffect: an effect that owns an image (and optionally a mask) at its own size and
// position and blends it onto the frame.

#include "effects/Effect.h"

namespace vidorra {

class CImageEffect : public CEffect {
 public:
  static constexpr int kBorderWidth = 3;
  static constexpr uint8_t kBorderGrey = 100;

  bool Apply(cv::Mat& frame, bool showSelection) override;
  HitCode HitTest(int x, int y) override;
  bool GetRect(EffectRect& rect) const override;

  // The image drawn this frame (the filter effect derives it from the frame).
  virtual cv::Mat* GetCurrentImage(cv::Mat& frame);
  // The mask drawn this frame, or null: no mask.
  virtual cv::Mat* GetCurrentMask();
  // Scales the source image (and mask) into the current one (bilinear).
  virtual void UpdateImages(cv::Mat& frame);
  // Paints the kBorderWidth edge bands of the current image kBorderGrey.
  virtual void DrawSelectionBorder();
  // Rescales the current image (and mask) to width × height; nothing for sizes ≤ 0 or
  // when the size is already right.
  virtual void ResizeImages(int width, int height);

  // From the next Apply on, the image is drawn turned by degrees (clockwise on the screen)
  // about centre (frame pixels), sampled bilinearly, its edges and mask blended as alpha. At 0
  // (the default) it is drawn upright, pixel for pixel as BlendImageOntoFrame draws it.
  void SetTurn(float degrees, cv::Point2f centre);
  float GetTurn() const { return m_turnDegrees; }

 protected:
  cv::Mat m_currentMask;  // owned, CV_8UC1, same size as the current image; empty: no mask
  cv::Mat m_sourceMask;   // owned, CV_8UC1, same size as the source image

 private:
  // Draws image (and mask, or an opaque one) turned, as SetTurn says.
  void BlendTurned(cv::Mat& frame, const cv::Mat& image, const cv::Mat* mask, cv::Point position);

  float m_turnDegrees = 0.f;
  cv::Point2f m_turnCentre;
  // Work pictures of a turned drawing, reused between frames.
  cv::Mat m_turnedImage;
  cv::Mat m_turnedMask;
  cv::Mat m_opaqueMask;
};

// Blends image over frame with its top-left corner at position, clipped to the frame:
// with a mask, f·(255 − a)/255 + o·a/255 in floating point, truncated; without, a copy.
// The one place the overlay arithmetic lives.
void BlendImageOntoFrame(cv::Mat& frame, const cv::Mat& image, const cv::Mat* mask, cv::Point position);

}  // namespace vidorra
