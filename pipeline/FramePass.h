#pragma once
// The frame pass that the live frame thread and the offline renderer share, so the renderer
// always draws what the live program draws: a frame scaled to the working size, the effect
// manager's drawing onto it, and the clean picture scaled back out. Any one thread at a time
// per working image; no shared state.

#include <opencv2/core.hpp>

namespace vidorra {

class CEffectManager;

// Scales source (CV_8UC3) bilinearly into target at size; a plain copy when the sizes match.
// May throw cv::Exception (callers catch it where they call OpenCV).
void ScaleFrame(const cv::Mat& source, cv::Mat& target, cv::Size size);

// Lets manager (null: no effects) draw onto work (working size, in place) and returns the
// picture as drawn before the selection frame: the manager's, or work itself.
const cv::Mat& DrawEffects(CEffectManager* manager, cv::Mat& work);

// The whole pass over one input frame: input → work at the manager's working size → effects
// → output at the input's size. work and output are the caller's buffers, reused across
// frames; output may share work's pixels when no scaling is needed.
void RunFramePass(const cv::Mat& input, CEffectManager& manager, cv::Mat& work, cv::Mat& output);

}  // namespace vidorra
