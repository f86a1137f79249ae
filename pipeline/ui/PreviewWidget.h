#pragma once
// CPreviewWidget: the preview control. The frame thread hands it each working image
// (ShowPreview converts it under the lock into the window system's 32-bit pixels and queues
// one repaint); the GUI thread paints the latest image 1:1 from the top-left corner, black
// before the first one, without converting it again. Mouse input passes through to the
// window beneath, which does the editing on the preview.

#include <QWidget>

#include <atomic>
#include <mutex>

#include <opencv2/core.hpp>

#include "pipeline/FrameThread.h"

namespace vidorra {

class CPreviewWidget : public QWidget, public IPreviewSink {
  Q_OBJECT

 public:
  explicit CPreviewWidget(QWidget* parent = nullptr);

  // Frame thread (or any thread).
  void ShowPreview(const cv::Mat& workImage) override;
  // A copy (CV_8UC3) of the latest image handed over; false before the first one. Any thread.
  bool CopyImage(cv::Mat& out) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  mutable std::mutex m_mutex;  // guards m_pixels
  cv::Mat m_pixels;            // BGRA, alpha opaque: the bytes of QImage::Format_RGB32
  cv::Mat m_paintCopy;  // GUI thread: the copy being painted
  std::atomic<bool> m_bRepaintQueued{false};
};

}  // namespace vidorra
