#include "pipeline/FramePass.h"

#include <opencv2/imgproc.hpp>

#include "effects/manager/EffectManager.h"

namespace vidorra {

void ScaleFrame(const cv::Mat& source, cv::Mat& target, cv::Size size) {
  if (source.size() == size) {
    source.copyTo(target);
  } else {
    cv::resize(source, target, size, 0, 0, cv::INTER_LINEAR);
  }
}

const cv::Mat& DrawEffects(CEffectManager* manager, cv::Mat& work) {
  if (manager == nullptr) return work;
  const cv::Mat& clean = manager->ApplyFrame(work);
  return clean.empty() ? work : clean;
}

void RunFramePass(const cv::Mat& input, CEffectManager& manager, cv::Mat& work, cv::Mat& output) {
  ScaleFrame(input, work, manager.GetWorkingSize());
  const cv::Mat& picture = DrawEffects(&manager, work);
  if (picture.size() == input.size()) {
    output = picture;
  } else {
    cv::resize(picture, output, input.size(), 0, 0, cv::INTER_LINEAR);
  }
}

}  // namespace vidorra
