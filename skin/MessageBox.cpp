/*
 * Sends each message either to the installed hook or to a modal box, which returns only once the
 * user has closed it.
 */
#include "skin/MessageBox.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <utility>

namespace vidorra {
namespace {

// Being a local static, the hook is constructed on first use, whichever function comes first.
MessageHook& Hook() {
  static MessageHook hook;
  return hook;
}

}  // namespace

void SetMessageHook(MessageHook hook) { Hook() = std::move(hook); }

void ShowMessage(QWidget* parent, const QString& text) {
  if (Hook()) {
    Hook()(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kMessageCaption), text, QMessageBox::Ok,
                  parent);
  box.setTextFormat(Qt::PlainText);  // names of files and cameras are shown as they are
  const QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) box.setIconPixmap(icon.pixmap(QSize(48, 48), box.devicePixelRatio()));
  box.exec();
}

}  // namespace vidorra
