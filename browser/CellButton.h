#pragma once
// CCellButton: one cell of the thumbnail strip or of the effects table: a picture file shown
// at a fixed size, raised 2 pixels up and left while the pointer is over it. A left or right
// press lowers it again and is reported by a signal; double clicks are swallowed (the second
// press of a double click does nothing). The owning grid places it through SetHome and marks
// the cell the keyboard is on. Its display name is the file's name without the extension; to
// assistive technology it is a button of that name which can be pressed. On screens with a
// device pixel ratio above 1 the picture is drawn from a copy at that resolution. GUI thread.

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

class QPainter;

namespace vidorra {

class CCellButton : public QWidget {
  Q_OBJECT

 public:
  // Loads the picture file scaled to bitmapSize; a picture that cannot be read leaves the
  // button without a bitmap. A non-null picture is taken (scaled) instead of reading the file.
  CCellButton(const QString& picturePath, QSize bitmapSize, QWidget* parent, const QImage& picture = QImage());

  const QString& GetPath() const { return m_strPath; }
  // The file name of the path without its extension ("Bubbles" for ".../Bubbles.bmp").
  const QString& GetDisplayName() const { return m_strDisplayName; }
  bool HasBitmap() const { return !m_bitmap.isNull(); }
  // The picture at bitmapSize.
  const QImage& GetBitmap() const { return m_bitmap; }
  // The picture for this widget's device pixel ratio (its own ratio set).
  const QImage& GetBitmapForScreen() const;
  bool IsHovered() const { return m_bHovered; }
  bool IsRaised() const { return m_bRaised; }

  // The place the grid gives the button (its own top-left corner while not raised).
  void SetHome(QPoint home);
  QPoint GetHome() const { return m_home; }
  // Ends the hover look: lowered, not hovered, redrawn.
  void EndHover();
  // The keyboard is on this cell (its grid has the focus): drawn with a focus ring.
  void SetFocusMarked(bool marked);
  bool IsFocusMarked() const { return m_bFocusMarked; }
  // What a left press does, for the keyboard and assistive technology.
  void PressLeft();

 signals:
  void LeftPressed(vidorra::CCellButton* button);
  void RightPressed(vidorra::CCellButton* button);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Runs before LeftPressed is emitted.
  virtual void OnLeftPress() {}
  // The ring of SetFocusMarked, for the subclasses' paintEvent.
  void PaintFocusMark(QPainter& painter);

 private:
  void SetRaised(bool raised);

  QString m_strPath;
  QString m_strDisplayName;
  QImage m_source;  // the picture as read, for the copy at the screen's resolution
  QSize m_bitmapSize;
  QImage m_bitmap;
  mutable QImage m_screenBitmap;  // at the last device pixel ratio asked for
  QPoint m_home;
  bool m_bHovered = false;
  bool m_bPressed = false;
  bool m_bRaised = false;
  bool m_bFocusMarked = false;
};

}  // namespace vidorra
