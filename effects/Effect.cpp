#include "effects/Effect.h"

namespace vidorra {

bool CEffect::Create(int width, int height, int type) {
  if (width < 1 || height < 1) return false;
  try {
    cv::Mat source = cv::Mat::zeros(height, width, CV_8UC3);
    cv::Mat current = cv::Mat::zeros(height, width, CV_8UC3);
    m_sourceImage = source;
    m_currentImage = current;
  } catch (const std::exception&) {  // cv::Exception on allocation failure
    return false;
  }
  SetType(type);
  return true;
}

bool CEffect::LoadImage(const CPicture& /*picture*/, int /*type*/, int /*frameCount*/, int /*width*/,
                        int /*height*/) {
  return true;
}

bool CEffect::Apply(cv::Mat& /*frame*/, bool /*showSelection*/) { return true; }

void CEffect::MaskPoints(cv::Point* /*points*/, int /*count*/) {}

HitCode CEffect::HitTest(int /*x*/, int /*y*/) { return kHitNone; }

bool CEffect::GetRect(EffectRect& /*rect*/) const { return false; }

void CEffect::SetSize(int width, int height) { m_size = cv::Size(width, height); }

void CEffect::SetPosition(int x, int y) { m_position = cv::Point(x, y); }

void CEffect::SetName(const std::string& name) {
  if (name.size() <= kMaxEffectNameLength) {
    m_strName = name;
    return;
  }
  // Cut at a character boundary so that a UTF-8 path stays valid text.
  size_t length = kMaxEffectNameLength;
  while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  m_strName.assign(name, 0, length);
}

}  // namespace vidorra
