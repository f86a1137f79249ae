/*
 * Turns capture commands and news into what shows in the window. TakeSnapshot either calls the
 * snapshot callback at once or starts a timer whose ticks end in that same callback, with
 * m_nCountdown telling whether one is running. OnRecordingChanged sets the button, dot and clock
 * together, and parts left null or empty are skipped.
 */
#include "app/CaptureFeedback.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>

#include "pipeline/ui/PreviewWidget.h"
#include "settings/Settings.h"
#include "skin/HoverButton.h"
#include "skin/SkinStyle.h"

namespace vidorra {
namespace {

// Lit longer than dark, so a glance always finds it.
constexpr int kBlinkLitMs = 700;
// With the lit time this makes a cycle of 700 + 300 = 1000 ms.
constexpr int kBlinkDarkMs = 300;
// Beside the clock (130, 625, 92 × 20), in the space the skin leaves for it.
const QRect kDotPlace(114, 629, 12, 12);

// A red dot that blinks while shown.
class CBlinkingDot : public QWidget {
 public:
  explicit CBlinkingDot(QWidget* parent) : QWidget(parent) {
    // Lets clicks through to whatever lies under the dot.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Recording"));
    m_timer.setSingleShot(true);
    // The timer is single shot because the two phases differ in length: each timeout flips the
    // state, then starts the timer for the phase that has just begun.
    connect(&m_timer, &QTimer::timeout, this, [this] {
      m_bLit = !m_bLit;
      m_timer.start(m_bLit ? kBlinkLitMs : kBlinkDarkMs);
      update();
    });
  }
  // Begins lit, even if the last Stop came in a dark phase.
  void Start() {
    m_bLit = true;
    m_timer.start(kBlinkLitMs);
    show();
  }
  void Stop() {
    m_timer.stop();
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_bLit) return;  // the skin's background shows through
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeColour(theme::kRecord));
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  }

 private:
  QTimer m_timer;
  bool m_bLit = true;
};

void StyleClock(QLabel* clock, bool recording) {
  if (clock == nullptr) return;
  QPalette colours = clock->palette();
  colours.setColor(QPalette::WindowText, ThemeColour(recording ? theme::kText : theme::kMuted));
  clock->setPalette(colours);
}

}  // namespace

CCaptureFeedback::CCaptureFeedback(const Parts& parts) : m_parts(parts) {
  if (m_parts.window != nullptr) {
    auto* dot = new CBlinkingDot(m_parts.window);
    dot->setGeometry(kDotPlace);
    dot->hide();
    m_pDot = dot;
  }
  if (m_parts.clock != nullptr) {
    m_parts.clock->setFont(ThemeFont(theme::kTitleSize, QFont::DemiBold));
    m_parts.clock->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StyleClock(m_parts.clock, false);
  }
  // Read before any menu action is created, since the action takes its tick from this value.
  m_bCountdown = ReadSnapshotCountdown(m_parts.exeDir.toStdString());
  m_countdownTimer.setInterval(1000);
  connect(&m_countdownTimer, &QTimer::timeout, this, &CCaptureFeedback::OnCountdownTick);
}

void CCaptureFeedback::TakeSnapshot() {
  // Comes before the setting is looked at, so a countdown already running also holds back a direct
  // snapshot after the setting was turned off.
  if (IsCountingDown()) return;
  if (!m_bCountdown) {
    if (m_parts.takeSnapshot) m_parts.takeSnapshot();
    return;
  }
  m_nCountdown = kCountdownSeconds;
  if (m_parts.preview != nullptr) m_parts.preview->SetCountdown(m_nCountdown);
  m_countdownTimer.start();
}

// From 3, the ticks give 2, 1 and 0; the 0 also goes to the preview, and the snapshot follows on
// that third tick. The count is 0 and the timer stopped before the callback runs, so
// IsCountingDown is already false inside it.
void CCaptureFeedback::OnCountdownTick() {
  --m_nCountdown;
  if (m_parts.preview != nullptr) m_parts.preview->SetCountdown(m_nCountdown);
  if (m_nCountdown > 0) return;
  m_countdownTimer.stop();
  if (m_parts.takeSnapshot) m_parts.takeSnapshot();
}

void CCaptureFeedback::SetCountdownOn(bool on) {
  m_bCountdown = on;
  WriteSnapshotCountdown(m_parts.exeDir.toStdString(), on);
}

QAction* CCaptureFeedback::CreateCountdownAction(QObject* parent) {
  auto* action = new QAction(QStringLiteral("Countdown before snapshots"), parent);
  action->setCheckable(true);
  // Set before connecting, so creating the action does not write the settings file.
  action->setChecked(m_bCountdown);
  connect(action, &QAction::toggled, this, &CCaptureFeedback::SetCountdownOn);
  return action;
}

void CCaptureFeedback::OnSnapshotSaved(const QString& path) {
  if (m_parts.preview != nullptr) m_parts.preview->Flash();
  if (m_parts.setStatus) m_parts.setStatus(QStringLiteral("Snapshot saved: %1").arg(QFileInfo(path).fileName()));
}

void CCaptureFeedback::OnRecordingChanged(bool recording) {
  if (m_parts.recordButton != nullptr) m_parts.recordButton->SetLatched(recording);
  // The cast holds because only the constructor sets m_pDot, to a CBlinkingDot or not at all.
  if (auto* dot = static_cast<CBlinkingDot*>(m_pDot)) {
    if (recording) {
      dot->Start();
    } else {
      dot->Stop();
    }
  }
  StyleClock(m_parts.clock, recording);
}

}  // namespace vidorra
