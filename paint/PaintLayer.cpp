/*
 * Turns successive drag positions into line segments, drawn alike into a colour picture and an
 * alpha mask, and blends the result over each frame. Apply drives this, with (-1, -1) standing for
 * no position.
 */
#include "paint/PaintLayer.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "effects/ImageEffect.h"

namespace vidorra {

namespace {
// cv::line refuses thicker lines.
constexpr int kMaxLineThickness = 32767;
}  // namespace

CPaintLayer::CPaintLayer() {
  SetType(kEffectTypePaint);
  SetPosition(-1, -1);
}

bool CPaintLayer::Create(int width, int height, int type) {
  if (width > 0 && height > 0) SetSize(width, height);
  if (!CEffect::Create(width, height, type)) return false;
  m_alphaMask = cv::Mat::zeros(height, width, CV_8UC1);
  m_bMayHavePaint = false;
  return true;
}

bool CPaintLayer::Apply(cv::Mat& frame, bool /*showSelection*/) {
  if (frame.empty() || frame.type() != CV_8UC3 || m_currentImage.empty() || m_alphaMask.empty()) {
    return false;
  }
  if (m_bActive) {
    const cv::Point position = GetPosition();
    if (IsSelected()) {
      // The first selected pass only records its point. With passes at (10, 10) and then (14, 12),
      // the second draws the segment between them; a pointer at rest joins a point to itself.
      if (m_bWasSelected && m_lastPoint.x != -1 && m_lastPoint.y != -1) {
        DrawStroke(m_lastPoint.x, m_lastPoint.y, position.x, position.y);
      }
    } else {
      SetPosition(-1, -1);
    }
    m_lastPoint = GetPosition();
    m_bWasSelected = IsSelected();
  }
  if (m_bMayHavePaint) BlendImageOntoFrame(frame, m_currentImage, &m_alphaMask, cv::Point(0, 0));
  return true;
}

HitCode CPaintLayer::HitTest(int x, int y) {
  EffectRect r;
  GetRect(r);
  // Right and bottom are exclusive: at width 640, x = 639 is inside and x = 640 is not.
  return (x >= r.left && x < r.right && y >= r.top && y < r.bottom) ? kHitInside : kHitNone;
}

bool CPaintLayer::GetRect(EffectRect& rect) const {
  const cv::Size size = GetSize();
  rect = EffectRect{0, 0, size.width, size.height};
  return true;
}

void CPaintLayer::DrawStroke(int x1, int y1, int x2, int y2) {
  if (m_currentImage.empty() || m_alphaMask.empty()) return;
  const int thickness = std::clamp(m_nBrushWidth, 1, kMaxLineThickness);
  const cv::Point from(x1, y1);
  const cv::Point to(x2, y2);
  try {
    if (m_bErase) {
      cv::line(m_currentImage, from, to, cv::Scalar(0, 0, 0, 0), thickness, cv::LINE_AA);
      // m_bMayHavePaint stays as it is, since other strokes may remain; only Clear and Create
      // reset it.
      cv::line(m_alphaMask, from, to, cv::Scalar(0, 0, 0, 0), thickness, cv::LINE_AA);
    } else {
      cv::line(m_currentImage, from, to, m_brushColour, thickness, cv::LINE_AA);
      cv::line(m_alphaMask, from, to, cv::Scalar(255, 255, 255, 255), thickness, cv::LINE_AA);
      m_bMayHavePaint = true;
    }
  } catch (const cv::Exception&) {
    // A segment that cannot be drawn is left out; the stroke goes on with the next one.
  }
}

// The running stroke is not forgotten, so a drag in progress goes on from its last point.
void CPaintLayer::Clear() {
  if (!m_currentImage.empty()) m_currentImage.setTo(cv::Scalar::all(0));
  if (!m_alphaMask.empty()) m_alphaMask.setTo(cv::Scalar::all(0));
  m_bMayHavePaint = false;
}

void CPaintLayer::EndStroke() {
  SetPosition(-1, -1);
  m_lastPoint = cv::Point(-1, -1);
  m_bWasSelected = false;
}

}  // namespace vidorra
