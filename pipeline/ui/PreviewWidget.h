#pragma once
// CPreviewWidget: the preview control. The frame thread hands it each working image
// (ShowPreview copies it under the image's lock and queues one repaint); the GUI thread
// paints the latest image 1:1 from the top-left corner, black before the first one. Mouse
// input passes through to the window beneath, which does the editing on the preview.

#include <QWidget>

#include <atomic>

#include <opencv2/core.hpp>

#include "frame/LockedImage.h"
#include "pipeline/FrameThread.h"

namespace vidorra {

class CPreviewWidget : public QWidget, public IPreviewSink {
  Q_OBJECT

 public:
  explicit CPreviewWidget(QWidget* parent = nullptr);

  // Frame thread (or any thread).
  void ShowPreview(const cv::Mat& workImage) override;
  // A copy of the latest image handed over; false before the first one. Any thread.
  bool CopyImage(cv::Mat& out) const { return m_image.CopyTo(out); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CLockedImage m_image;
  cv::Mat m_paintCopy;  // GUI thread: the copy being painted
  std::atomic<bool> m_bRepaintQueued{false};
};

}  // namespace vidorra
