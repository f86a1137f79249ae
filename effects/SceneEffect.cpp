/*
 * Combines two inner effects into one overlay: a perspective filter redraws the frame, then an
 * animation is drawn on top. The base class holds the load size and the animation holds the drawn
 * size; their ratio scales the source quads. Size, hit testing and timing are passed on to the
 * animation, while a move updates both positions.
 */
#include "effects/SceneEffect.h"

namespace vidorra {

CSceneEffect::CSceneEffect()
    : m_pAnimation(std::make_unique<CAnimationEffect>()), m_pWarp(std::make_unique<CFilterEffect>()) {
  SetType(kEffectTypeScene);
  m_pWarp->SetFilter(kFilterPerspective);
}

CSceneEffect::~CSceneEffect() = default;

bool CSceneEffect::LoadImage(const CPicture& picture, int type, int frameCount, int width, int height) {
  SetType(type);
  if (width < 1 || height < 1) return false;
  if (!m_pAnimation->LoadImage(picture, type, frameCount, width, height)) return false;
  const cv::Size loadSize = m_pAnimation->GetSize();
  // The base version is called by name because this class's own SetSize resizes the animation and
  // would leave the load size unset.
  CEffect::SetSize(loadSize.width, loadSize.height);
  return true;
}

std::vector<EffectQuad> CSceneEffect::ComputeCurrentQuads() const {
  std::vector<EffectQuad> quads = m_sourceQuads;
  const cv::Size loadSize = GetLoadSize();
  if (loadSize.width < 1 || loadSize.height < 1) return quads;
  const cv::Point position = GetPosition();
  const cv::Size size = m_pAnimation->GetSize();
  const float sx = static_cast<float>(size.width) / static_cast<float>(loadSize.width);
  const float sy = static_cast<float>(size.height) / static_cast<float>(loadSize.height);
  for (size_t i = 0; i < quads.size(); ++i) {
    for (int k = 0; k < 4; ++k) {
      const QuadPoint& q = m_sourceQuads[i].p[k];
      // Product in single precision, sum truncated toward zero.
      const float px = static_cast<float>(q.x) * sx;
      const float py = static_cast<float>(q.y) * sy;
      // With load width 200, drawn width 300 and position 10, x = 41 gives 61.5, then 71.5, stored
      // as 71.
      quads[i].p[k] = {TruncateToInt32(static_cast<float>(position.x) + px),
                       TruncateToInt32(static_cast<float>(position.y) + py)};
    }
  }
  return quads;
}

bool CSceneEffect::Apply(cv::Mat& frame, bool showSelection) {
  if (frame.empty()) return false;
  if (showSelection) m_pAnimation->SetSelected(IsSelected());
  if (m_bWarpEnabled) {
    m_currentQuads = ComputeCurrentQuads();
    m_pWarp->SetQuads(m_currentQuads);
    m_pWarp->SetSize(frame.cols, frame.rows);
    m_pWarp->Apply(frame, true);
  }
  // Checked before drawing, so an animation that ends during the Apply below is noticed on the
  // next call.
  if (!m_pAnimation->IsAlive()) SetAlive(false);
  // The finish news carries the inner animation's name, so it must be the package path.
  if (m_pAnimation->GetName() != GetName()) m_pAnimation->SetName(GetName());
  m_pAnimation->Apply(frame, true);
  return true;
}

void CSceneEffect::MaskPoints(cv::Point* points, int count) {
  if (!m_bWarpEnabled) {
    m_pAnimation->MaskPoints(points, count);
    return;
  }
  EffectRect r;
  if (points == nullptr || !m_pAnimation->GetRect(r)) return;
  for (int i = 0; i < count; ++i) {
    cv::Point& p = points[i];
    // Right and bottom are exclusive: left 10 and right 20 hide x from 10 to 19.
    if (r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom) p = cv::Point(-1, -1);
  }
}

HitCode CSceneEffect::HitTest(int x, int y) { return m_pAnimation->HitTest(x, y); }

bool CSceneEffect::GetRect(EffectRect& rect) const { return m_pAnimation->GetRect(rect); }

// The base size must stay untouched, or the quads would stop scaling with the overlay.
void CSceneEffect::SetSize(int width, int height) { m_pAnimation->SetSize(width, height); }

cv::Size CSceneEffect::GetSize() const { return m_pAnimation->GetSize(); }

void CSceneEffect::SetPosition(int x, int y) {
  const cv::Point old = GetPosition();
  const cv::Point inner = m_pAnimation->GetPosition();
  // Only the difference is applied, so any offset between the two positions survives: moving from
  // 10 to 25 takes an inner 12 to 27. The old position must be read before the base is updated.
  m_pAnimation->SetPosition(inner.x + (x - old.x), inner.y + (y - old.y));
  CEffect::SetPosition(x, y);
}

void CSceneEffect::SetContext(const EffectContext& context) {
  CEffect::SetContext(context);
  m_pAnimation->SetContext(context);
  m_pWarp->SetContext(context);
}

bool CSceneEffect::SetFrameDurations(const int32_t* durations, int count) {
  return m_pAnimation->SetFrameDurations(durations, count);
}

void CSceneEffect::SetLoop(bool loop) { m_pAnimation->SetLoop(loop); }

void CSceneEffect::SetQuads(const std::vector<EffectQuad>& quads) {
  m_sourceQuads = quads;
  m_currentQuads = quads;
}

}  // namespace vidorra
