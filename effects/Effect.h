#pragma once
// CEffect: the base of everything the effect manager draws over the live picture.
// The frame thread calls Apply; the window thread moves, resizes and selects, always under
// the manager's lock, so the effect classes take no lock of their own.

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>

#include "effects/EffectClock.h"
#include "effects/EffectEvents.h"

namespace vidorra {

class CPicture;

// Type codes returned by GetType.
enum EffectType : int32_t {
  kEffectTypeFilter = 0,
  kEffectTypeAnimation = 1,  // the value of every effect after construction
  kEffectTypePaint = 3,
  kEffectTypeScene = 4,
  kEffectTypeFace = 5,
};

// Hit codes returned by HitTest.
enum HitCode : int32_t {
  kHitNone = 0,
  kHitInside = 1,
  kHitTop = 2,
  kHitBottom = 3,
  kHitLeft = 4,
  kHitRight = 5,
  kHitTopLeft = 6,
  kHitTopRight = 7,
  kHitBottomLeft = 8,
  kHitBottomRight = 9,
};

// Left, top, right, bottom; right and bottom exclusive.
struct EffectRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const EffectRect&) const = default;
};

// What an effect borrows from its owner: the animation clock and the news sink.
// Both must outlive the effect; events may be null (nobody listens).
struct EffectContext {
  const IMillisecondClock* clock = &DefaultEffectClock();
  IEffectEvents* events = nullptr;
};

// Longest name kept (the package path); longer names are cut.
inline constexpr size_t kMaxEffectNameLength = 255;

class CEffect {
 public:
  CEffect() = default;
  CEffect(const CEffect&) = delete;
  CEffect& operator=(const CEffect&) = delete;
  virtual ~CEffect() = default;

  // False when width < 1 or height < 1; otherwise black source and current images of
  // that size (CV_8UC3) and SetType(type).
  virtual bool Create(int width, int height, int type);
  virtual bool LoadImage(const CPicture& picture, int type, int frameCount, int width, int height);
  // Draws onto the frame (CV_8UC3, B G R). False tells the manager to stop this frame's pass.
  virtual bool Apply(cv::Mat& frame, bool showSelection);
  // Sets every point that this effect covers to (−1, −1).
  virtual void MaskPoints(cv::Point* points, int count);
  virtual int GetType() const { return m_nType; }
  virtual void SetType(int type) { m_nType = type; }
  virtual HitCode HitTest(int x, int y);
  virtual bool GetRect(EffectRect& rect) const;
  virtual void SetSize(int width, int height);
  virtual cv::Size GetSize() const { return m_size; }
  virtual void SetPosition(int x, int y);
  // Composite effects forward the context to their inner effects.
  virtual void SetContext(const EffectContext& context) { m_context = context; }

  cv::Point GetPosition() const { return m_position; }
  void SetSelected(bool selected) { m_bSelected = selected; }
  bool IsSelected() const { return m_bSelected; }
  void SetAlive(bool alive) { m_bAlive = alive; }
  bool IsAlive() const { return m_bAlive; }
  // Keeps at most kMaxEffectNameLength characters.
  void SetName(const std::string& name);
  const std::string& GetName() const { return m_strName; }
  const EffectContext& GetContext() const { return m_context; }

 protected:
  cv::Mat m_sourceImage;   // owned, CV_8UC3: the image as loaded
  cv::Mat m_currentImage;  // owned, CV_8UC3: the image at the current size, as drawn

 private:
  int m_nType = kEffectTypeAnimation;
  bool m_bSelected = false;
  bool m_bAlive = true;
  cv::Size m_size{0, 0};
  cv::Point m_position{0, 0};
  std::string m_strName;
  EffectContext m_context;
};

}  // namespace vidorra
