#pragma once
// COneEuroFilter smooths a noisy value that may also move fast (the One Euro filter): a
// low-pass filter whose cut-off frequency rises with the value's speed, so it
// is steady while the value rests and follows with little lag while it moves. Not thread-safe:
// one owner.

#include <cmath>

namespace vidorra {

class COneEuroFilter {
 public:
  // minCutoff: the cut-off frequency at rest (Hz); beta: how much it rises per unit of speed
  // (per value unit a second); derivativeCutoff: the cut-off of the speed estimate (Hz).
  COneEuroFilter(double minCutoff, double beta, double derivativeCutoff = 1.0)
      : m_minCutoff(minCutoff), m_beta(beta), m_derivativeCutoff(derivativeCutoff) {}

  // The filtered value of a sample taken seconds after the previous one; the first sample
  // (and any after Reset) passes unchanged. A non-positive interval counts as a tiny one.
  double Filter(double value, double seconds) {
    if (!m_bStarted) {
      m_bStarted = true;
      m_value = value;
      m_speed = 0.0;
      return value;
    }
    const double dt = seconds > 1e-4 ? seconds : 1e-4;
    const double speed = (value - m_value) / dt;
    m_speed += Alpha(m_derivativeCutoff, dt) * (speed - m_speed);
    const double cutoff = m_minCutoff + m_beta * std::fabs(m_speed);
    m_value += Alpha(cutoff, dt) * (value - m_value);
    return m_value;
  }
  void Reset() { m_bStarted = false; }
  double Value() const { return m_value; }

 private:
  // The smoothing factor of a first-order low-pass filter at cutoff (Hz) for a step of dt s.
  static double Alpha(double cutoff, double dt) {
    const double tau = 1.0 / (2.0 * 3.14159265358979323846 * cutoff);
    return 1.0 / (1.0 + tau / dt);
  }

  double m_minCutoff;
  double m_beta;
  double m_derivativeCutoff;
  bool m_bStarted = false;
  double m_value = 0.0;
  double m_speed = 0.0;
};

}  // namespace vidorra
