/*
 * Runs a frame through scaling, effects and scaling back, keeping the unpainted camera picture
 * apart from the image drawn on.
 */
#include "pipeline/FramePass.h"

#include <opencv2/imgproc.hpp>

#include "effects/manager/EffectManager.h"
#include "frame/ScaleFrame.h"

namespace vidorra {

CFramePass::CFramePass(cv::Size workingSize)
    : m_cameraPicture(workingSize, CV_8UC3, cv::Scalar::all(0)),
      m_workImage(workingSize, CV_8UC3, cv::Scalar::all(0)) {}

void CFramePass::TakeFrame(const cv::Mat& frame) { ScaleFrame(frame, m_cameraPicture, m_cameraPicture.size()); }

const cv::Mat& CFramePass::Draw(CEffectManager* manager) {
  m_cameraPicture.copyTo(m_workImage);
  if (manager == nullptr) return m_workImage;
  const cv::Mat& clean = manager->ApplyFrame(m_workImage);
  // An empty result from the manager falls back to the working image, so callers get a picture
  // either way.
  return clean.empty() ? m_workImage : clean;
}

void CFramePass::Run(const cv::Mat& input, CEffectManager* manager, cv::Mat& output) {
  TakeFrame(input);
  const cv::Mat& picture = Draw(manager);
  if (picture.size() == input.size()) {
    // Shares pixels instead of copying, so the next Draw may overwrite output.
    output = picture;
  } else {
    cv::resize(picture, output, input.size(), 0, 0, cv::INTER_LINEAR);
  }
}

}  // namespace vidorra
