#include "effects/AnimationEffect.h"

#include <opencv2/imgproc.hpp>

#include <exception>

#include "effects/Picture.h"
#include "effects/PictureConversion.h"

namespace vidorra {

namespace {

// Frames asked for with a side below 1 are made at this size instead.
constexpr int kFallbackFrameSide = 10;

}  // namespace

bool CAnimationEffect::LoadImage(const CPicture& picture, int /*type*/, int frameCount, int width,
                                 int height) {
  if (!picture.IsValid() || frameCount < 1) return false;
  SetSize(width, height);
  const int bandHeight = picture.Height() / frameCount;  // rows below count · band are ignored
  if (bandHeight < 1) return false;
  const cv::Size frameSize = (width < 1 || height < 1)
                                 ? cv::Size(kFallbackFrameSide, kFallbackFrameSide)
                                 : cv::Size(width, height);
  std::vector<cv::Mat> frames;
  std::vector<cv::Mat> masks;
  try {
    const cv::Mat strip = PictureToImage(picture);
    if (strip.empty() || strip.channels() != 3) return false;
    const cv::Mat maskStrip = PictureToMask(picture);
    frames.reserve(frameCount);
    for (int k = 0; k < frameCount; ++k) {
      const cv::Rect band(0, k * bandHeight, picture.Width(), bandHeight);
      cv::Mat frame;
      cv::resize(strip(band), frame, frameSize, 0, 0, cv::INTER_LINEAR);
      frames.push_back(std::move(frame));
      if (!maskStrip.empty()) {
        cv::Mat mask;
        cv::resize(maskStrip(band), mask, frameSize, 0, 0, cv::INTER_LINEAR);
        masks.push_back(std::move(mask));
      }
    }
  } catch (const std::exception&) {  // cv::Exception or std::bad_alloc: frames too large
    return false;
  }
  m_sourceFrames = std::move(frames);
  m_sourceMasks = std::move(masks);
  m_bHasMasks = !m_sourceMasks.empty();
  m_drawSize = frameSize;
  m_nPreparedIndex = -1;
  m_currentImage.release();
  m_currentMask.release();
  return true;
}

bool CAnimationEffect::SetFrameDurations(const int32_t* durations, int count) {
  if (durations == nullptr || count != GetFrameCount()) return false;
  m_frameDurations.assign(durations, durations + count);
  return true;
}

int CAnimationEffect::ChooseFrame() {
  const uint32_t now = GetContext().clock->NowMs();
  const int count = GetFrameCount();
  if (!m_bStarted || static_cast<int>(m_frameDurations.size()) != count) {
    // Durations that disagree with the frames keep the animation on frame 0 for good.
    m_bStarted = true;
    m_nStartMs = now;
    return 0;
  }
  // Unsigned 32-bit difference: the clock's wrap does not disturb a running animation.
  int64_t elapsed = static_cast<uint32_t>(now - m_nStartMs);
  if (m_bLoop) {
    int64_t total = 0;
    for (int32_t d : m_frameDurations) total += d;
    if (total <= 0) return 0;  // the loader rejects such packages; never spin here
    // Whole passes change nothing, so skip them instead of counting through them.
    elapsed %= total;
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
      sum += m_frameDurations[i];
      if (sum > elapsed) return i;
    }
    return count - 1;
  }
  // Played once: frame k is shown while elapsed lies in [d0 + … + d(k−1), d0 + … + dk);
  // at or past the total the last frame stays and the animation finishes.
  int i = -1;
  int64_t sum = 0;
  while (sum <= elapsed) {
    if (i >= count - 1) {
      Finish();
      break;
    }
    ++i;
    sum += m_frameDurations[i];
  }
  return i;
}

void CAnimationEffect::Finish() {
  SetAlive(false);
  if (IEffectEvents* events = GetContext().events) events->OnEffectFinished(GetName());
}

bool CAnimationEffect::PrepareFrame(int index) {
  // The frame already drawn at this size is reused, unless a selection border went into it.
  if (index == m_nPreparedIndex && !m_bBorderDrawn && m_currentImage.size() == m_drawSize &&
      (!m_bHasMasks || m_currentMask.size() == m_drawSize)) {
    return true;
  }
  m_bBorderDrawn = false;
  try {
    cv::resize(m_sourceFrames[index], m_currentImage, m_drawSize, 0, 0, cv::INTER_LINEAR);
    if (m_bHasMasks) cv::resize(m_sourceMasks[index], m_currentMask, m_drawSize, 0, 0, cv::INTER_LINEAR);
  } catch (const std::exception&) {  // a draw size too large to allocate: draw nothing
    m_currentImage.release();
    m_currentMask.release();
    m_nPreparedIndex = -1;
    return false;
  }
  m_nPreparedIndex = index;
  return true;
}

cv::Mat* CAnimationEffect::GetCurrentImage(cv::Mat& /*frame*/) {
  if (m_sourceFrames.empty()) return nullptr;
  if (!PrepareFrame(ChooseFrame())) return nullptr;
  return &m_currentImage;
}

cv::Mat* CAnimationEffect::GetCurrentMask() {
  if (!m_bHasMasks) return nullptr;
  if (m_nPreparedIndex < 0 && !PrepareFrame(0)) return nullptr;
  return &m_currentMask;
}

void CAnimationEffect::UpdateImages(cv::Mat& /*frame*/) {}

void CAnimationEffect::DrawSelectionBorder() {
  m_bBorderDrawn = true;
  CImageEffect::DrawSelectionBorder();
  if (!m_bHasMasks || m_currentMask.empty()) return;
  const int w = m_currentMask.cols;
  const int h = m_currentMask.rows;
  const int b = kBorderWidth;
  const cv::Rect whole(0, 0, w, h);
  for (const cv::Rect& band : {cv::Rect(0, 0, w, b), cv::Rect(0, h - b, w, b), cv::Rect(0, 0, b, h),
                               cv::Rect(w - b, 0, b, h)}) {
    m_currentMask(band & whole).setTo(255);
  }
}

void CAnimationEffect::ResizeImages(int width, int height) {
  if (width <= 0 || height <= 0) return;
  m_drawSize = cv::Size(width, height);
}

}  // namespace vidorra
