// CEffectManager under two threads: a frame thread calls ApplyFrame in a loop while the
// window thread inserts, selects, drags, paints and removes effects for about a second.
// Meant to be run under ThreadSanitizer too (VIDORRA_TSAN_TEST): the manager's lock must
// order every access of the list, the selection and the effects.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "effects/manager/EffectManager.h"
#include "tests/effects/ManagerTestEffects.h"

namespace vidorra {
namespace {

using test::BoxLog;
using test::BoxOptions;

constexpr int kWidth = 480;
constexpr int kHeight = 360;

// Counts news from both threads; the finished news calls back into the manager, as a
// window might.
class CountingEvents : public IEffectEvents {
 public:
  void OnEffectFinished(std::string /*effectName*/) override {
    ++finished;
    if (CEffectManager* m = manager.load()) m->GetEffectCount();
  }
  void OnEffectSelectionChanged() override {
    ++selectionChanges;
    if (CEffectManager* m = manager.load()) m->GetSelection();
  }
  std::atomic<int> finished{0};
  std::atomic<int> selectionChanges{0};
  std::atomic<CEffectManager*> manager{nullptr};
};

TEST(ManagerConcurrencyTest, FrameThreadAndWindowThreadShareTheManager) {
  // OpenCV's own worker pool would only add noise to a race detector's report.
  cv::setNumThreads(0);

  CountingEvents events;
  CEffectManager manager(kWidth, kHeight, "", EffectContext{&DefaultEffectClock(), &events});
  events.manager = &manager;
  manager.SetPaintMode(false);

  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread frameThread([&] {
    cv::Mat frame(kHeight, kWidth, CV_8UC3);
    while (!stop) {
      frame.setTo(cv::Scalar(40, 80, 120));
      const cv::Mat& output = manager.ApplyFrame(frame);
      EXPECT_EQ(output.size(), frame.size());
      ++passes;
    }
  });

  std::mt19937 random(12345);
  auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::vector<std::shared_ptr<BoxLog>> taken;
  int inserted = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < end) {
    switch (uniform(0, 9)) {
      case 0:
      case 1: {
        BoxOptions options;
        options.fill = true;
        options.colour = cv::Scalar(uniform(0, 255), uniform(0, 255), uniform(0, 255));
        options.masks = uniform(0, 1) == 1;
        options.type = uniform(0, 5) == 0 ? kEffectTypeFace : kEffectTypeAnimation;
        if (uniform(0, 4) == 0) options.finishAfter = uniform(1, 20);
        auto log = std::make_shared<BoxLog>();
        std::unique_ptr<CEffect> effect = test::MakeBox(
            "effect" + std::to_string(inserted++ % 6),
            cv::Rect(uniform(-50, kWidth), uniform(-50, kHeight), uniform(5, 200), uniform(5, 200)), options, log);
        const int count = manager.GetEffectCount();
        if (manager.InsertEffect(effect, uniform(-1, count))) taken.push_back(log);
        break;
      }
      case 2:
        manager.SelectEffect(uniform(-2, manager.GetEffectCount()));
        manager.SetState(kEditSelected);
        break;
      case 3:
        manager.SelectEffectByName("effect" + std::to_string(uniform(0, 5)));
        break;
      case 4:
      case 5: {
        // A press, a few drag steps and a release, as the mouse would give them.
        manager.PressAt(uniform(0, kWidth - 1), uniform(0, kHeight - 1));
        for (int step = 0; step < 5; ++step) {
          manager.MoveTo(uniform(0, kWidth - 1), uniform(0, kHeight - 1));
          manager.GetCursorHitCode(uniform(0, kWidth - 1), uniform(0, kHeight - 1));
        }
        manager.Release();
        break;
      }
      case 6:
        manager.RemoveEffectByName("effect" + std::to_string(uniform(0, 5)));
        break;
      case 7:
        if (uniform(0, 9) == 0) manager.RemoveAllEffects();
        manager.FindEffectAt(uniform(0, kWidth - 1), uniform(0, kHeight - 1));
        manager.GetEffectNames();
        break;
      case 8:
        manager.SetPaintMode(uniform(0, 1) == 1);
        manager.SetBrushWidth(uniform(1, 20));
        manager.SetBrushColor(uniform(0, 255), uniform(0, 255), uniform(0, 255));
        manager.SetEraseMode(uniform(0, 3) == 0);
        break;
      case 9:
        if (uniform(0, 4) == 0) manager.ClearPaint();
        manager.DeselectEffect();
        manager.SetState(kEditIdle);
        break;
    }
    // Leave the frame thread room to run, as the window's messages would.
    if (uniform(0, 3) == 0) std::this_thread::yield();
  }
  stop = true;
  frameThread.join();

  EXPECT_GT(passes.load(), 5);
  EXPECT_GT(static_cast<int>(taken.size()), 5);
  EXPECT_GT(events.selectionChanges.load(), 0);

  // Everything removed is gone after one more pass, and every counter agrees.
  manager.RemoveAllEffects();
  cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  manager.ApplyFrame(frame);
  EXPECT_EQ(manager.GetEffectCount(), 0);
  EXPECT_EQ(manager.GetFaceEffectCount(), 0);
  EXPECT_EQ(manager.GetSelection(), kSelectionNone);
  EXPECT_EQ(manager.GetState(), kEditIdle);
  for (const auto& log : taken) EXPECT_TRUE(log->destroyed);
  events.manager = nullptr;
}

}  // namespace
}  // namespace vidorra
