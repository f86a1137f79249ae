#pragma once
// CShareCamera: the "Share as camera" command. It keeps the VirtualCamera setting, runs the
// PipeWire camera node over the output image while the setting is on, and gives each menu a
// checkable entry that follows the setting.
//
// Threads: GUI thread only (the node makes its frames on its own thread).

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QAction;

namespace vidorra {

class CLockedImage;
class CVirtualCamera;

inline constexpr const char* kShareCameraMenuText = "Share as camera";

class CShareCamera : public QObject {
  Q_OBJECT

 public:
  // picture is borrowed and must outlive the object; exeDir locates the settings file.
  CShareCamera(std::string exeDir, const CLockedImage& picture, QObject* parent = nullptr);
  ~CShareCamera() override;

  // Starts the node when the setting is on.
  void Start();
  // Turns sharing on or off and keeps the choice in the settings file.
  void SetEnabled(bool on);
  bool IsEnabled() const { return m_bEnabled; }
  bool IsSharing() const;
  // Frames handed to other programs since sharing last started.
  uint64_t GetFramesSent() const;
  // Removes the node for shutdown; the setting stays as it is.
  void Shutdown();
  // A new checkable "Share as camera" entry owned by parent, checked while the setting is on.
  QAction* CreateAction(QObject* parent);

 signals:
  void EnabledChanged(bool on);
  // A short text for the status line when sharing was asked for and cannot run.
  void Problem(const QString& text);

 private:
  std::string m_strExeDir;
  bool m_bEnabled = true;
  std::unique_ptr<CVirtualCamera> m_pCamera;
};

}  // namespace vidorra
