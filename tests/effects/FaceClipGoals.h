#pragma once
// The goals of the neural face finder on the test clips of FaceClips.h, checked by a test.

#include <gtest/gtest.h>

#include "tests/effects/FaceClips.h"

namespace vidorra::test {

// Checks the figures of clip (told by its name) against the goals: centre error at the 95th
// percentile at most 0.15 face widths at 40 px/s and 0.2 at 150 px/s, never above 0.5; roll
// error at the 95th percentile at most 8° on the rolling head; the mask gone within 3 frames
// after the face leaves and back within 5 after it returns; no mask pixel without a face; and
// the mask drawn on nearly every frame with the face in view.
inline void ExpectNeuralGoals(const FaceClip& clip, const ClipFigures& f) {
  if (clip.name == "no face") {
    EXPECT_EQ(f.strayPixels, 0) << clip.name;
    return;
  }
  EXPECT_GE(f.measured, static_cast<int>(clip.truth.size()) / 2) << clip.name;
  EXPECT_GE(f.drawnShare, 0.97) << clip.name;
  EXPECT_LE(f.centreMax, 0.5) << clip.name;
  if (clip.name == "pan 40 px/s") {
    EXPECT_LE(f.centreP95, 0.15) << clip.name;
  } else if (clip.name == "pan 150 px/s") {
    EXPECT_LE(f.centreP95, 0.2) << clip.name;
  } else if (clip.name == "roll ±20°") {
    EXPECT_LE(f.rollP95, 8.0) << clip.name;
  }
  if (clip.name == "leave and return") {
    EXPECT_LE(f.goneAfter, 3) << clip.name;
    EXPECT_LE(f.backAfter, 5) << clip.name;
  }
}

}  // namespace vidorra::test
