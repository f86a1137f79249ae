#pragma once
// CFaceEffect: an animated overlay that follows the user's face. Before each frame in which
// a face was found, the manager passes the face rectangle to SetFaceRect, which places and
// sizes the inner animation by the anchor mode; then Apply draws it. Its own position and
// size do not influence drawing, and it has no edge or corner zones (the manager never
// selects it).
//
// Threads: the manager calls SetFaceRect and Apply on the frame thread, under its lock.

#include <memory>

#include "effects/AnimationEffect.h"

namespace vidorra {

// Placement rules of SetFaceRect.
enum AnchorMode : int32_t {
  kAnchorFace = 0,          // the face rectangle (also 2 and 4)
  kAnchorTopThird = 1,      // the upper third
  kAnchorMouth = 3,         // a quarter-height band from 3/5 down
  kAnchorTopQuarter = 5,    // the upper quarter
  kAnchorDoubleSize = 6,    // twice the face, centred on it
  kAnchorAbove = 7,         // the face size, raised by half a face
  kAnchorRectangle = 8,     // the anchor rectangle of the picture covers the face
};
inline constexpr int kMaxAnchorMode = 8;

struct AnchorPlacement {
  cv::Point position;
  cv::Size size;
  bool operator==(const AnchorPlacement&) const = default;
};

class CFaceEffect : public CEffect {
 public:
  CFaceEffect();  // type code kEffectTypeFace, anchor mode 0
  ~CFaceEffect() override;

  // SetType(type), keeps (width, height) as the nominal size and loads the inner animation.
  bool LoadImage(const CPicture& picture, int type, int frameCount, int width, int height) override;
  // Draws the inner animation unless it has finished, in which case this effect clears its
  // alive flag and draws nothing. False for an empty frame.
  bool Apply(cv::Mat& frame, bool showSelection) override;
  void MaskPoints(cv::Point* points, int count) override;
  // 1 anywhere inside the overlay, 0 outside.
  HitCode HitTest(int x, int y) override;
  // The overlay's rectangle as last placed.
  bool GetRect(EffectRect& rect) const override;
  void SetContext(const EffectContext& context) override;

  // Places the inner animation for the face rectangle; an anchor mode outside 0–8, or mode 8
  // with an anchor rectangle of no area, changes nothing. Drawn upright.
  void SetFaceRect(int x, int y, int width, int height);
  // The same, and the overlay is drawn turned by the head's roll (degrees, clockwise on the
  // screen) about the face rectangle's centre; roll 0 draws exactly what the upright one does.
  void SetFaceRect(const cv::Rect& face, float rollDegrees);
  void SetAnchorMode(int mode) { m_nAnchorMode = mode; }
  int GetAnchorMode() const { return m_nAnchorMode; }
  // Mode 8: the face area inside the picture, in pixels of the picture at its nominal size.
  void SetAnchorRect(int x, int y, int width, int height) { m_anchorRect = cv::Rect(x, y, width, height); }
  cv::Rect GetAnchorRect() const { return m_anchorRect; }
  bool SetFrameDurations(const int32_t* durations, int count);
  void SetLoop(bool loop);

  // Where SetFaceRect puts the overlay; false for the cases in which it changes nothing.
  bool ComputePlacement(const cv::Rect& face, AnchorPlacement& placement) const;

 private:
  std::unique_ptr<CAnimationEffect> m_pAnimation;
  int m_nAnchorMode = kAnchorFace;
  cv::Rect m_anchorRect{0, 0, 0, 0};
  cv::Size m_nominalSize{0, 0};
};

}  // namespace vidorra
