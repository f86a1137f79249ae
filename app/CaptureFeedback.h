#pragma once
// CCaptureFeedback: what the user sees of a capture. A snapshot flashes the preview and the
// status names the file ("Snapshot saved: 2026-12-16 10-21-03.jpg"); with the countdown on
// (a setting, off by default) a snapshot is taken after 3, 2, 1 drawn over the preview. While
// a recording runs the Record button keeps its pressed look and a red dot blinks beside the
// clock, whose time turns bright. GUI thread.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QAction;
class QLabel;
class QWidget;

namespace vidorra {

class CHoverButton;
class CPreviewWidget;

// Seconds the countdown shows before the snapshot.
inline constexpr int kCountdownSeconds = 3;

class CCaptureFeedback : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    QWidget* window = nullptr;  // holds the blinking dot
    CPreviewWidget* preview = nullptr;
    CHoverButton* recordButton = nullptr;
    QLabel* clock = nullptr;
    std::function<void(const QString&)> setStatus;
    std::function<void()> takeSnapshot;  // saves the picture now
    QString exeDir;                      // the settings file (the countdown setting)
  };

  explicit CCaptureFeedback(const Parts& parts);

  // The snapshot command: now, or after the countdown when it is on. A second command while
  // the countdown runs is ignored.
  void TakeSnapshot();
  bool IsCountingDown() const { return m_nCountdown > 0; }
  bool IsCountdownOn() const { return m_bCountdown; }
  // Turns the countdown on or off and keeps the choice in the settings file.
  void SetCountdownOn(bool on);
  // A checkable "Countdown before snapshots" for a menu.
  QAction* CreateCountdownAction(QObject* parent);

  // News of the record controller.
  void OnSnapshotSaved(const QString& path);
  void OnRecordingChanged(bool recording);

  QWidget* GetRecordingDot() const { return m_pDot; }
  // The countdown's tick (tests shorten it).
  void SetCountdownStepMs(int ms) { m_countdownTimer.setInterval(ms); }

 private:
  void OnCountdownTick();

  Parts m_parts;
  QWidget* m_pDot = nullptr;
  QTimer m_countdownTimer;
  int m_nCountdown = 0;  // seconds still shown; 0 while no countdown runs
  bool m_bCountdown = false;
};

}  // namespace vidorra
