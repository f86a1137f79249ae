#pragma once
// The frame pass that the live frame thread, the offline renderer and the benchmarks share, so
// the renderer always draws what the live program draws: a camera frame scaled to the working
// size, the effect manager's drawing onto a copy of it, and the clean picture (before the
// selection frame) scaled back out. One CFramePass belongs to one thread at a time.

#include <opencv2/core.hpp>

namespace vidorra {

class CEffectManager;

class CFramePass {
 public:
  // The camera picture starts black at workingSize.
  explicit CFramePass(cv::Size workingSize);

  // The last camera picture at the working size, which each pass starts from. The frame
  // thread grabs into it; a pass without a new frame starts again from the last one, so
  // effects are never drawn twice over.
  cv::Mat& CameraPicture() { return m_cameraPicture; }
  // Scales frame (CV_8UC3, any size) into the camera picture. May throw cv::Exception.
  void TakeFrame(const cv::Mat& frame);
  // Copies the camera picture into the working image and lets manager (null: no effects)
  // draw onto it; returns the picture before the selection frame (valid until the next Draw).
  const cv::Mat& Draw(CEffectManager* manager);
  // The working image as drawn, with the selection frame: what the preview shows.
  const cv::Mat& WorkImage() const { return m_workImage; }

  // The whole pass over one input frame, as the offline renderer runs it: input → camera
  // picture → effects → output at the input's size (output may share the pass's pixels when
  // no scaling is needed). May throw cv::Exception.
  void Run(const cv::Mat& input, CEffectManager* manager, cv::Mat& output);

 private:
  cv::Mat m_cameraPicture;
  cv::Mat m_workImage;
};

}  // namespace vidorra
