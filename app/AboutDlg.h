#pragma once
// CAboutDlg: the About box: the program's icon, name and version (the project's version, given
// by the build), one line on what it does, and OK. GUI thread.

#include <QDialog>
#include <QIcon>

namespace vidorra {

inline constexpr const char* kAboutMenuText = "&About Vidorra...";
inline constexpr const char* kAboutCaption = "About Vidorra";
inline constexpr const char* kAboutVersionLine = "Vidorra " VIDORRA_VERSION;
inline constexpr const char* kAboutDescription = "Webcam studio: live effects, painting, recordings and snapshots.";

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  CAboutDlg(const QIcon& icon, QWidget* parent = nullptr);
};

}  // namespace vidorra
