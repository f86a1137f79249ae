#include "pipeline/ui/PreviewWidget.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>

#include "diag/StartupTimeline.h"

namespace vidorra {

CPreviewWidget::CPreviewWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPreviewWidget::ShowPreview(const cv::Mat& workImage) {
  if (!m_image.WriteScaled(workImage)) return;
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

void CPreviewWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_image.CopyTo(m_paintCopy) || m_paintCopy.type() != CV_8UC3) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  const QImage picture(m_paintCopy.data, m_paintCopy.cols, m_paintCopy.rows,
                       static_cast<qsizetype>(m_paintCopy.step), QImage::Format_BGR888);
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
