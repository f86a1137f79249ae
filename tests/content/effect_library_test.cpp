// The shipped effect library, as the build leaves it in the run folder: every package loads
// through LoadEffect and draws on the astronaut picture, face effects land on the face, and
// every package has its thumbnail in the same category folder.

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "effects/EffectFile.h"
#include "effects/manager/EffectManager.h"
#include "effects/manager/FaceTracker.h"
#include "tests/effects/EffectTestSupport.h"

namespace vidorra {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 480;
constexpr int kHeight = 360;

// The category folders the browser lists, in its order.
const std::vector<std::string> kCategories = {"Animations", "Distortions", "Filters", "Scenes",
                                              "Faces",      "Accessories", "Frames"};

const fs::path kEffectsRoot = fs::path(VIDORRA_RUN_DIR) / "Effects";
const fs::path kThumbnailsRoot = fs::path(VIDORRA_RUN_DIR) / "EffectsBmps";

// "<category>/<name>" of every file with that extension under root, sorted.
std::vector<std::string> Listed(const fs::path& root, const std::string& extension) {
  std::vector<std::string> ids;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != extension) continue;
    fs::path id = fs::relative(entry.path(), root);
    id.replace_extension();
    ids.push_back(id.generic_string());
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    else if (c == '/') name += '_';
  }
  return name;
}

// The picture with the face lower than in the original, so what sits above a head fits too.
const cv::Mat& Picture() {
  static const cv::Mat picture = test::AstronautWorkImage(0, 40);
  return picture;
}

// The pixels a drawing changed, as a mask.
cv::Mat Changed(const cv::Mat& before, const cv::Mat& after) {
  cv::Mat diff, grey, mask;
  cv::absdiff(before, after, diff);
  cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
  cv::threshold(grey, mask, 8, 255, cv::THRESH_BINARY);
  return mask;
}

TEST(EffectLibraryTest, EveryCategoryHoldsPackagesWithMatchingThumbnails) {
  const std::vector<std::string> packages = Listed(kEffectsRoot, ".eft");
  EXPECT_EQ(packages, Listed(kThumbnailsRoot, ".bmp")) << "each package needs its thumbnail and back";
  std::set<std::string> folders;
  for (const std::string& id : packages) folders.insert(id.substr(0, id.find('/')));
  EXPECT_EQ(folders, std::set<std::string>(kCategories.begin(), kCategories.end()));
  for (const std::string& id : Listed(kThumbnailsRoot, ".bmp")) {
    const cv::Mat thumbnail = cv::imread((kThumbnailsRoot / (id + ".bmp")).string(), cv::IMREAD_COLOR);
    EXPECT_FALSE(thumbnail.empty()) << id;
  }
}

class ShippedPackageTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedPackageTest, LoadsAndDrawsOnTheFacePhoto) {
  ASSERT_FALSE(Picture().empty());
  const std::string id = GetParam();
  const std::string category = id.substr(0, id.find('/'));
  const std::string path = (kEffectsRoot / (id + ".eft")).string();
  // Only face packages need the face cascade, which takes a while to load.
  int packageType = -1;
  {
    CEffectFile file;
    ASSERT_TRUE(file.Open(path.c_str(), true));
    const EffectDescriptor* descriptor = file.LoadDescriptor();
    ASSERT_NE(descriptor, nullptr);
    packageType = descriptor->nPackageType;
  }
  const bool facePackage = packageType == 0 || packageType == 3 || packageType == 4;
  CEffectManager manager(kWidth, kHeight, facePackage ? kFaceCascadeName : "");
  std::string reason;
  ASSERT_TRUE(manager.LoadEffect(path, -1, &reason)) << reason;
  ASSERT_EQ(manager.GetEffectCount(), 1);
  const bool faceEffect = manager.GetFaceEffectCount() == 1;
  EXPECT_EQ(faceEffect, facePackage);
  EXPECT_EQ(faceEffect, category == "Faces" || category == "Accessories");

  cv::Mat drawn = Picture().clone();
  manager.ApplyFrame(drawn);
  const cv::Mat changed = Changed(Picture(), drawn);
  const int count = cv::countNonZero(changed);
  EXPECT_GT(count, 200) << "the effect should visibly change the picture";
  if (!faceEffect) return;

  CFaceTracker reference(kWidth, kHeight);
  ASSERT_TRUE(reference.LoadCascade(kFaceCascadeName));
  ASSERT_TRUE(reference.Step(Picture()));
  const cv::Rect f = reference.FaceRect();
  // Anchor mode 6 draws over twice the face rectangle; the pictures of mode 8 reach further,
  // but none more than a face's size beyond it. What is drawn must touch the face or the head
  // just above it.
  const cv::Rect reach(f.x - f.width, f.y - f.height, 3 * f.width, 3 * f.height);
  cv::Mat outside = changed.clone();
  outside(reach & cv::Rect(0, 0, kWidth, kHeight)).setTo(0);
  EXPECT_EQ(cv::countNonZero(outside), 0) << "drawn beyond " << reach;
  std::vector<cv::Point> points;
  cv::findNonZero(changed, points);
  const cv::Rect drawnBox = cv::boundingRect(points);
  const cv::Rect head(f.x, f.y - f.height / 4, f.width, f.height + f.height / 4);
  EXPECT_FALSE((drawnBox & head).empty()) << "drawn at " << drawnBox << ", face at " << f;
}

INSTANTIATE_TEST_SUITE_P(Library, ShippedPackageTest, ::testing::ValuesIn(Listed(kEffectsRoot, ".eft")), TestName);

}  // namespace
}  // namespace vidorra
