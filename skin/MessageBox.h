#pragma once
// The one way the program shows a failure to the user: a message box with one OK button, the
// caption "Vidorra", the program's icon and the text as plain text, in the skin's style.
// Tests install a hook that receives the text instead. GUI thread.

#include <QString>

#include <functional>

class QWidget;

namespace vidorra {

inline constexpr const char* kMessageCaption = "Vidorra";

using MessageHook = std::function<void(const QString& text)>;

// An empty hook restores the message box.
void SetMessageHook(MessageHook hook);
// parent may be null (a box of its own, centred on the screen).
void ShowMessage(QWidget* parent, const QString& text);

}  // namespace vidorra
