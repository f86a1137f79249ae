#pragma once
// The encoder thread's pacing rule: a picture goes to the encoder only when the pictures handed
// over so far do not run ahead of the frame rate over the elapsed time. Called once per wake,
// it takes at most one picture per wake and never repeats one to fill a gap. Pure: any thread.

namespace vidorra {

inline constexpr double kPacingTolerance = 1e-7;

// frameCount: pictures handed over so far; elapsedSeconds: since the first wake.
inline bool ShouldHandOverPicture(long long frameCount, double elapsedSeconds, double framesPerSecond) {
  return static_cast<double>(frameCount) / framesPerSecond - elapsedSeconds <= kPacingTolerance;
}

}  // namespace vidorra
