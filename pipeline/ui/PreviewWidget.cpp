#include "pipeline/ui/PreviewWidget.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include "diag/StartupTimeline.h"

namespace vidorra {

CPreviewWidget::CPreviewWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPreviewWidget::ShowPreview(const cv::Mat& workImage) {
  if (workImage.empty() || workImage.type() != CV_8UC3) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
      cv::cvtColor(workImage, m_pixels, cv::COLOR_BGR2BGRA);
    } catch (const cv::Exception&) {
      m_pixels.release();
      return;
    }
  }
  // One queued repaint at a time; a repaint that is still pending shows the newest image.
  if (m_bRepaintQueued.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_bRepaintQueued = false;
        update();
      },
      Qt::QueuedConnection);
}

bool CPreviewWidget::CopyImage(cv::Mat& out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pixels.empty()) return false;
  cv::cvtColor(m_pixels, out, cv::COLOR_BGRA2BGR);
  return true;
}

void CPreviewWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pixels.copyTo(m_paintCopy);
  }
  if (m_paintCopy.empty()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  const QImage picture(m_paintCopy.data, m_paintCopy.cols, m_paintCopy.rows,
                       static_cast<qsizetype>(m_paintCopy.step), QImage::Format_RGB32);
  painter.drawImage(0, 0, picture);
  NoteFirstPictureShown();
  // Whatever the picture does not cover stays black.
  if (m_paintCopy.cols < width()) {
    painter.fillRect(m_paintCopy.cols, 0, width() - m_paintCopy.cols, height(), Qt::black);
  }
  if (m_paintCopy.rows < height()) {
    painter.fillRect(0, m_paintCopy.rows, m_paintCopy.cols, height() - m_paintCopy.rows, Qt::black);
  }
}

}  // namespace vidorra
