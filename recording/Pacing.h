#pragma once
// The encoder thread's pacing rule: picture period k begins at k / frame rate seconds after the
// first wake, and by a wake every period that has begun is due. The thread hands one picture
// over for the newest due period; periods it missed (a slow encoder, late wakes) show the
// picture before again, so the file always lasts as long as the time recorded and the pictures
// never run ahead of it. Pure: any thread.

#include <cmath>

namespace vidorra {

inline constexpr double kPacingTolerance = 1e-7;

// The number of picture periods begun by elapsedSeconds since the first wake (1 at 0 s).
inline long long PicturePeriodsDue(double elapsedSeconds, double framesPerSecond) {
  if (!(elapsedSeconds > 0.0)) return 1;
  return static_cast<long long>(std::floor(elapsedSeconds * framesPerSecond + kPacingTolerance)) + 1;
}

}  // namespace vidorra
