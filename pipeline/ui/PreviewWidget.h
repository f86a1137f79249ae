#pragma once
// CPreviewWidget: the preview control. The frame thread hands it each working image
// (ShowPreview converts it under the lock into the window system's 32-bit pixels and queues
// one repaint); the GUI thread paints the latest image 1:1 from the top-left corner, black
// before the first one, without converting it again. The
// working image has one shape whatever the camera's: a camera of another shape (16:9, square)
// is drawn in its own shape, fitted into the image's place with black bars (SetPictureShape),
// and the picture can be drawn as a mirror image (SetMirrored; only here: the image itself is
// not turned). Mouse input passes through to the window beneath, which does the editing on the
// preview; ToImagePoint maps its positions into the working image.
//
// Over the picture it draws the feedback of a capture: a short white fade when a snapshot is
// taken (Flash) and the seconds of a countdown (SetCountdown). It can show the same picture,
// with the same feedback, full screen in a window of its own (SetFullScreen; Escape, F11 or a
// double click there leave it). It takes the keyboard focus by Tab and shows it with a ring.
// GUI thread, except ShowPreview and CopyImage.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

#include "pipeline/FrameThread.h"

namespace vidorra {

class CFullScreenPreview;

class CPreviewWidget : public QWidget, public IPreviewSink {
  Q_OBJECT

 public:
  // The white fade of a snapshot.
  static constexpr int kFlashMs = 350;

  explicit CPreviewWidget(QWidget* parent = nullptr);
  ~CPreviewWidget() override;

  // Frame thread (or any thread).
  void ShowPreview(const cv::Mat& workImage) override;
  // A copy (CV_8UC3) of the latest image handed over; false before the first one. Any thread.
  bool CopyImage(cv::Mat& out) const;

  // Starts the white fade over the picture.
  void Flash();
  bool IsFlashing() const;
  // The number drawn over the picture; 0 draws none.
  void SetCountdown(int seconds);
  int GetCountdown() const { return m_nCountdown; }

  // Shows the picture full screen in a window of its own, or closes that window.
  void SetFullScreen(bool on);
  bool IsFullScreen() const { return m_pFullScreen != nullptr; }
  // The full-screen window while it shows (null otherwise).
  QWidget* GetFullScreenWindow() const;

  // Draws the latest picture fitted into area (kept in proportion, black around it) with the
  // feedback over it.
  void PaintPicture(QPainter& painter, const QRect& area, bool oneToOne);

  // The camera's picture size, whose shape the picture is drawn in (empty: the image's own).
  void SetPictureShape(cv::Size cameraSize);
  // Draws the picture as a mirror image (left and right swapped).
  void SetMirrored(bool mirrored);
  bool IsMirrored() const { return m_bMirrored; }
  // Where the picture lands in this widget (its 1:1 view); the rest is bars.
  QRect GetPictureRect() const;
  // A position in this widget as a position in the working image (bars, scale and mirror
  // undone); positions off the picture land outside the image.
  QPoint ToImagePoint(QPoint widgetPoint) const;

 signals:
  // The full-screen window closed itself (Escape, F11, a double click).
  void FullScreenLeft();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void PaintFeedback(QPainter& painter, const QRect& area);
  // The picture's place in area: the image's size (oneToOne) or area, shaped as the camera.
  QRect PictureRectIn(const QRect& area, bool oneToOne, QSize imageSize) const;
  void RepaintViews();

  mutable std::mutex m_mutex;  // guards m_pixels
  cv::Mat m_pixels;            // BGRA, alpha opaque: the bytes of QImage::Format_RGB32
  cv::Mat m_paintCopy;  // GUI thread: the copy being painted
  std::atomic<bool> m_bRepaintQueued{false};
  QElapsedTimer m_flashClock;  // runs while a flash fades
  QTimer m_flashTimer;         // repaints the fade
  int m_nCountdown = 0;
  cv::Size m_shape;          // the camera's size; empty: the image's own shape
  bool m_bMirrored = false;
  QSize m_imageSize;         // GUI thread: the size of the image last painted
  bool m_bFocusRing = false;   // the focus came from the keyboard
  std::unique_ptr<CFullScreenPreview> m_pFullScreen;
};

}  // namespace vidorra
