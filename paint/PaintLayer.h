#pragma once
// CPaintLayer: the freehand strokes over the live picture. A colour picture and an alpha
// mask of the working size; strokes go into both, and Apply blends the picture over every
// frame through the mask, in paint mode and effect mode alike.
//
// A stroke follows the effect manager's drag: while the layer is selected, each Apply joins
// the position seen at the previous Apply to the current one (the manager sets the position
// from the pointer). Threads: everything runs under the effect manager's lock; Apply and
// DrawStroke on the frame thread, the setters on the window thread.

#include <opencv2/core.hpp>

#include "effects/Effect.h"

namespace vidorra {

class CPaintLayer final : public CEffect {
 public:
  static constexpr int kDefaultBrushWidth = 2;

  CPaintLayer();

  // Sets the size, makes the base's two pictures (the second one holds the strokes' colour)
  // and a transparent alpha mask. False when width or height is below 1; the layer then
  // has no pictures and Apply fails.
  bool Create(int width, int height, int type) override;
  // Stroke step (only while active), then the blend, whatever the active flag.
  // False when the frame is not CV_8UC3 or the layer has no pictures. The flag is unused.
  bool Apply(cv::Mat& frame, bool showSelection) override;
  // 1 anywhere inside (0, 0, width, height), else 0.
  HitCode HitTest(int x, int y) override;
  bool GetRect(EffectRect& rect) const override;

  // One anti-aliased segment into the colour picture and the mask (erasing in erase mode).
  void DrawStroke(int x1, int y1, int x2, int y2);
  // Removes every stroke.
  void Clear();
  // Forgets the running stroke, so the next selection starts a new one instead of joining
  // the last point of this one (the manager calls it whenever the layer is deselected).
  void EndStroke();

  void SetActive(bool active) { m_bActive = active; }
  bool IsActive() const { return m_bActive; }
  // Widths below 1 draw 1 pixel wide.
  void SetBrushWidth(int width) { m_nBrushWidth = width; }
  int GetBrushWidth() const { return m_nBrushWidth; }
  // B, G, R, 0.
  void SetBrushColor(const cv::Scalar& colour) { m_brushColour = colour; }
  const cv::Scalar& GetBrushColor() const { return m_brushColour; }
  void SetErase(bool erase) { m_bErase = erase; }
  bool IsErase() const { return m_bErase; }

  const cv::Mat& GetColourPicture() const { return m_currentImage; }
  const cv::Mat& GetAlphaMask() const { return m_alphaMask; }

 private:
  cv::Mat m_alphaMask;  // CV_8UC1, working size: 0 transparent, 255 opaque
  cv::Point m_lastPoint{-1, -1};  // position seen by the previous Apply; (−1, −1) for none
  bool m_bWasSelected = false;
  bool m_bActive = true;          // paint mode
  int m_nBrushWidth = kDefaultBrushWidth;
  cv::Scalar m_brushColour{255, 255, 255, 255};
  bool m_bErase = false;
  // False while the mask is known to be all 0, so the blend, which would change nothing,
  // is skipped.
  bool m_bMayHavePaint = false;
};

}  // namespace vidorra
