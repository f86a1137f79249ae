#pragma once
// CAnimationEffect: an overlay that shows one of several frames, each with its own mask,
// chosen by the time elapsed since its first drawn frame. The package picture holds the
// frames stacked top to bottom. A looping animation starts again after its last frame; a
// play-once animation keeps its last frame, clears its alive flag and reports
// OnEffectFinished(name) on every call from then on until the manager deletes it.
//
// Threads: the frame thread draws (Apply); the window thread moves and resizes, under the
// manager's lock. The clock and the news sink come from the effect's context.

#include <cstdint>
#include <limits>
#include <vector>

#include "effects/ImageEffect.h"

namespace vidorra {

// Truncates toward zero, saturating at the int32 range (a float outside it has no int value).
// The placement arithmetic of the overlays that follow a face or carry a scene's quads.
inline int32_t TruncateToInt32(float value) {
  constexpr float kLow = static_cast<float>(std::numeric_limits<int32_t>::min());
  constexpr float kHigh = static_cast<float>(std::numeric_limits<int32_t>::max());  // 2^31
  if (!(value > kLow)) return std::numeric_limits<int32_t>::min();
  if (!(value < kHigh)) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

class CAnimationEffect : public CImageEffect {
 public:
  // Cuts count bands out of the picture, each scaled to width × height (10 × 10 when
  // either is below 1). The type argument is ignored: the type code stays 1. False for an
  // invalid picture, count < 1, a picture with fewer rows than count, or frames too large
  // to allocate.
  bool LoadImage(const CPicture& picture, int type, int frameCount, int width, int height) override;

  // False, storing nothing, when durations is null or count differs from the frame count.
  bool SetFrameDurations(const int32_t* durations, int count);
  void SetLoop(bool loop) { m_bLoop = loop; }
  int GetFrameCount() const { return static_cast<int>(m_sourceFrames.size()); }

  // Chooses the frame by the clock (starting the clock on the first call) and returns it
  // scaled to the current size. A finished play-once animation finishes again here.
  cv::Mat* GetCurrentImage(cv::Mat& frame) override;
  // The mask of the frame that GetCurrentImage chose last (frame 0 before the first
  // choice), so image and mask always belong together; null without masks.
  cv::Mat* GetCurrentMask() override;
  // Only the drawn frame is scaled, in GetCurrentImage: every frame is rescaled from its
  // clean source each time it is drawn, so nothing is left to do here.
  void UpdateImages(cv::Mat& frame) override;
  // Paints the border bands of the drawn frame grey and of its mask opaque.
  void DrawSelectionBorder() override;
  // Sets the drawn size; nothing for sizes ≤ 0.
  void ResizeImages(int width, int height) override;

 private:
  // Index of the frame the clock chooses now; starts the clock on the first call and
  // finishes a play-once animation at or past its total duration.
  int ChooseFrame();
  void Finish();
  // Scales source frame index (and its mask) into the current image and mask.
  bool PrepareFrame(int index);

  std::vector<cv::Mat> m_sourceFrames;  // CV_8UC3, at the load size
  std::vector<cv::Mat> m_sourceMasks;   // CV_8UC1, one per frame when there are masks
  std::vector<int32_t> m_frameDurations;
  cv::Size m_drawSize{0, 0};  // size of the drawn frame; the load size until resized
  bool m_bLoop = true;
  bool m_bHasMasks = false;
  bool m_bStarted = false;
  uint32_t m_nStartMs = 0;     // clock value at the first choice, valid when m_bStarted
  int m_nPreparedIndex = -1;   // frame held in m_currentImage / m_currentMask
  bool m_bBorderDrawn = false;  // the prepared frame carries a selection border
};

}  // namespace vidorra
