#pragma once
// CSceneEffect: puts the live picture into a scene. An inner animation draws the scene
// picture; where it is transparent, the live picture shows through, perspective-warped
// into the scene's quads by an inner perspective filter. The quads are kept as loaded
// (relative to the overlay's top-left corner at its load size) and are moved and scaled
// with the overlay in every Apply, so a move or resize shows in the next frame.
//
// Threads: the frame thread draws (Apply); the window thread moves and resizes, under the
// manager's lock.

#include <memory>
#include <vector>

#include "effects/AnimationEffect.h"
#include "effects/EffectQuad.h"
#include "effects/FilterEffect.h"

namespace vidorra {

class CSceneEffect : public CEffect {
 public:
  CSceneEffect();  // type code kEffectTypeScene; warp disabled; no quads
  ~CSceneEffect() override;

  // SetType(type) and loads the inner animation; this effect's own size becomes the load
  // size. False when the inner load fails or the load size is not positive both ways (the
  // quads could not follow a resize).
  bool LoadImage(const CPicture& picture, int type, int frameCount, int width, int height) override;
  // With the warp enabled, replaces the frame by the picture warped into the current quads;
  // then draws the scene picture over it. A finished play-once scene clears its alive flag.
  // False for an empty frame.
  bool Apply(cv::Mat& frame, bool showSelection) override;
  // With the warp enabled, hides every point inside the scene's rectangle.
  void MaskPoints(cv::Point* points, int count) override;
  HitCode HitTest(int x, int y) override;
  bool GetRect(EffectRect& rect) const override;
  // The size drawn (the inner animation's); the load size stays as it was.
  void SetSize(int width, int height) override;
  cv::Size GetSize() const override;
  // Moves the inner animation by the same amount as this effect's position changes.
  void SetPosition(int x, int y) override;
  void SetContext(const EffectContext& context) override;

  bool SetFrameDurations(const int32_t* durations, int count);
  void SetLoop(bool loop);
  // Quads relative to the overlay's top-left corner at the load size, each listed
  // top-left, bottom-left, bottom-right, top-right.
  void SetQuads(const std::vector<EffectQuad>& quads);
  void SetWarpEnabled(bool enabled) { m_bWarpEnabled = enabled; }
  bool IsWarpEnabled() const { return m_bWarpEnabled; }

  cv::Size GetLoadSize() const { return CEffect::GetSize(); }
  const std::vector<EffectQuad>& GetSourceQuads() const { return m_sourceQuads; }
  // The quads in frame pixels for the overlay's current position and size (what the next
  // Apply gives the warp).
  std::vector<EffectQuad> ComputeCurrentQuads() const;
  const CFilterEffect& Warp() const { return *m_pWarp; }

 private:
  std::unique_ptr<CAnimationEffect> m_pAnimation;
  std::unique_ptr<CFilterEffect> m_pWarp;  // filter kFilterPerspective, position (0, 0)
  std::vector<EffectQuad> m_sourceQuads;
  std::vector<EffectQuad> m_currentQuads;  // rewritten from m_sourceQuads in every Apply
  bool m_bWarpEnabled = false;
};

}  // namespace vidorra
