#pragma once
// Small effects for the effect manager's tests: a box that fills its rectangle with one
// colour, counts its Apply calls and its destruction, and can be told to fail, to hide the
// points it covers, to finish after a number of frames or to report its end.

#include <atomic>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "effects/Effect.h"

namespace vidorra::test {

// Shared with the test body, so it outlives the effect.
struct BoxLog {
  std::atomic<int> applies{0};
  std::atomic<bool> destroyed{false};
};

struct BoxOptions {
  int type = kEffectTypeAnimation;
  cv::Scalar colour{0, 0, 0};  // drawn when fill is set
  bool fill = false;
  bool masks = false;          // MaskPoints marks the covered points
  bool applyResult = true;
  int finishAfter = -1;        // clears its alive flag (and reports) after this many applies
};

class CBoxEffect : public CEffect {
 public:
  CBoxEffect(std::string name, cv::Rect box, BoxOptions options = {},
             std::shared_ptr<BoxLog> log = std::make_shared<BoxLog>())
      : m_options(options), m_log(std::move(log)) {
    SetName(name);
    SetType(options.type);
    SetPosition(box.x, box.y);
    SetSize(box.width, box.height);
  }
  ~CBoxEffect() override { m_log->destroyed = true; }

  bool Apply(cv::Mat& frame, bool /*showSelection*/) override {
    const int applies = ++m_log->applies;
    if (m_options.fill) {
      const cv::Rect area = Box() & cv::Rect(0, 0, frame.cols, frame.rows);
      if (!area.empty()) frame(area).setTo(m_options.colour);
    }
    if (m_options.finishAfter >= 0 && applies >= m_options.finishAfter) {
      SetAlive(false);
      if (GetContext().events != nullptr) GetContext().events->OnEffectFinished(GetName());
    }
    return m_options.applyResult;
  }
  void MaskPoints(cv::Point* points, int count) override {
    if (!m_options.masks) return;
    const cv::Rect box = Box();
    for (int i = 0; i < count; ++i) {
      if (box.contains(points[i])) points[i] = cv::Point(-1, -1);
    }
  }
  HitCode HitTest(int x, int y) override { return Box().contains(cv::Point(x, y)) ? kHitInside : kHitNone; }
  bool GetRect(EffectRect& rect) const override {
    const cv::Rect box = Box();
    rect = EffectRect{box.x, box.y, box.x + box.width, box.y + box.height};
    return true;
  }

  cv::Rect Box() const { return cv::Rect(GetPosition(), GetSize()); }
  const std::shared_ptr<BoxLog>& Log() const { return m_log; }

 private:
  BoxOptions m_options;
  std::shared_ptr<BoxLog> m_log;
};

inline std::unique_ptr<CEffect> MakeBox(const std::string& name, cv::Rect box, BoxOptions options = {},
                                        std::shared_ptr<BoxLog> log = std::make_shared<BoxLog>()) {
  return std::make_unique<CBoxEffect>(name, box, options, std::move(log));
}

}  // namespace vidorra::test
