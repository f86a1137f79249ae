// The generated skin in the run folder: every bitmap the windows load, at the size of the
// control that shows it, with three states that look different, and the icons.

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <iterator>
#include <string>
#include <vector>

#include "skin/SkinLayout.h"

namespace vidorra {
namespace {

const std::string kSkinDir = std::string(VIDORRA_RUN_DIR) + "/" + kSkinFolderName + "/";

// IMREAD_UNCHANGED keeps the alpha channel; the default flag would hand back three channels and
// IconsCarryAlpha would fail. A missing or unreadable file gives an empty Mat, not an exception,
// so callers have to notice it.
cv::Mat Read(const std::string& path) { return cv::imread(path, cv::IMREAD_UNCHANGED); }

// Size and type are compared first because cv::norm throws on pictures that do not match in them.
// NORM_INF is the largest single difference, so one changed channel value already makes two
// pictures differ.
bool Same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(SkinFilesTest, EveryButtonHasThreeDistinctStatesOfItsControlsSize) {
  std::vector<SkinControl> controls(std::begin(kMainWindowLayout), std::end(kMainWindowLayout));
  controls.insert(controls.end(), std::begin(kSelectDialogLayout), std::end(kSelectDialogLayout));
  for (const SkinControl& control : controls) {
    // A control without a bitmap has a null base, which must not reach the string concatenation
    // below.
    if (control.skinBase == nullptr) continue;
    SCOPED_TRACE(control.skinBase);
    cv::Mat states[3];
    for (int i = 0; i < 3; ++i) {
      states[i] = Read(kSkinDir + control.skinBase + kSkinStateSuffixes[i]);
      ASSERT_FALSE(states[i].empty()) << kSkinStateSuffixes[i];
      EXPECT_EQ(states[i].size(), cv::Size(control.width, control.height)) << kSkinStateSuffixes[i];
    }
    // All three pairs are needed: a pressed picture equal to the normal one would pass the first
    // two checks.
    EXPECT_FALSE(Same(states[0], states[1])) << "hover looks like normal";
    EXPECT_FALSE(Same(states[1], states[2])) << "pressed looks like hover";
    EXPECT_FALSE(Same(states[0], states[2])) << "pressed looks like normal";
  }
}

TEST(SkinFilesTest, BackgroundsFillTheirWindows) {
  // No separate check for emptiness: a missing file has size 0 × 0 and fails the comparison.
  EXPECT_EQ(Read(kSkinDir + kMainBackgroundFile).size(), cv::Size(kMainWindowWidth, kMainWindowHeight));
  EXPECT_EQ(Read(kSkinDir + kSelectBackgroundFile).size(), cv::Size(kSelectDialogWidth, kSelectDialogHeight));
  EXPECT_EQ(Read(kSkinDir + kFileListBackgroundFile).size(),
            cv::Size(kFileListBackgroundWidth, kFileListBackgroundHeight));
}

TEST(SkinFilesTest, IconsCarryAlpha) {
  for (const char* category : {"animations", "distortions", "filters", "scenes", "faces", "accessories", "frames"}) {
    const cv::Mat icon = Read(kSkinDir + kCategoryIconPrefix + category + ".png");
    // This must stop the test: extractChannel below needs a fourth channel, and an empty Mat has
    // type CV_8UC1.
    ASSERT_EQ(icon.type(), CV_8UC4) << category;
    EXPECT_EQ(icon.size(), cv::Size(kCategoryIconSize, kCategoryIconSize)) << category;
    cv::Mat alpha;
    cv::extractChannel(icon, alpha, 3);
    EXPECT_GT(cv::countNonZero(alpha), 0) << category << " is invisible";
    EXPECT_LT(cv::countNonZero(alpha), icon.total()) << category << " has no transparent corner";
  }
  const cv::Mat programIcon = Read(std::string(VIDORRA_RUN_DIR) + "/" + kProgramIconFile);
  ASSERT_EQ(programIcon.type(), CV_8UC4);
  EXPECT_EQ(programIcon.cols, programIcon.rows);
}

}  // namespace
}  // namespace vidorra
