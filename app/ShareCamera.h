#pragma once
// CShareCamera: the "Share as camera" menu entries over the studio's shared camera. Each entry
// is ticked while the picture is really shared (not merely asked for); choosing it turns the
// sharing and its setting on or off. A problem (asked for, and PipeWire cannot be reached) goes
// to the status line, and is taken back from there once sharing runs.
//
// Threads: GUI thread only; the studio's news reaches OnSharingChanged through the window.

#include <QObject>
#include <QString>

#include <cstdint>

class QAction;

namespace vidorra {

class CSharedCamera;

inline constexpr const char* kShareCameraMenuText = "Share as camera";

class CShareCamera : public QObject {
  Q_OBJECT

 public:
  // shared is borrowed and must outlive the object.
  explicit CShareCamera(CSharedCamera& shared, QObject* parent = nullptr);

  // Turns sharing on or off and keeps the choice in the settings file.
  void SetEnabled(bool on);
  bool IsEnabled() const;
  bool IsSharing() const;
  // Frames handed to other programs since sharing last started.
  uint64_t GetFramesSent() const;
  // A new checkable "Share as camera" entry owned by parent, ticked while sharing runs.
  QAction* CreateAction(QObject* parent);
  // The studio's news: sharing runs or not, and why not when it was asked for.
  void OnSharingChanged(bool sharing, const QString& problem);

 signals:
  void SharingChanged(bool sharing);
  // A short text for the status line when sharing was asked for and cannot run.
  void Problem(const QString& text);
  // The problem shown last is over.
  void ProblemGone(const QString& text);

 private:
  CSharedCamera& m_shared;
  QString m_strProblem;  // shown last, until sharing runs
};

}  // namespace vidorra
