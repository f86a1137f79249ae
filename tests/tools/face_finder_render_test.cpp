// The face test clips (tests/effects/FaceClips.h) through the built vidorra-render with a
// flat-coloured test mask: the mask is measured in every frame and the neural finder meets its
// goals. With VIDORRA_FACE_FIGURES=1 in the environment the classic finder renders the clips too
// (its cascade searching every frame without a face takes a while) and both finders' figures
// are printed, as the README quotes them.

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "effects/manager/FaceFinder.h"
#include "tests/effects/EffectTestSupport.h"
#include "tests/effects/FaceClipGoals.h"
#include "tests/effects/FaceClips.h"

namespace fs = std::filesystem;

namespace vidorra {
namespace {

const std::string kRender = std::string(VIDORRA_RUN_DIR) + "/vidorra-render";

struct RunResult {
  int status = -1;
  std::string err;
};

class FaceFinderRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_mask = m_folder.File("mask.eft");
    ASSERT_TRUE(test::WriteTestMask(m_mask));
  }

  RunResult Run(const std::string& program, const std::string& arguments, const std::string& folder = "") {
    const std::string errPath = m_folder.File("stderr.txt");
    const std::string command = "cd '" + (folder.empty() ? m_folder.Path() : folder) + "' && '" + program + "' " +
                                arguments + " 2>'" + errPath + "'";
    const int raw = std::system(command.c_str());
    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    result.err = text.str();
    return result;
  }

  // The clip as a lossless video at the clip's rate.
  std::string WriteClip(const test::FaceClip& clip, const std::string& name) {
    const std::string path = m_folder.File(name + ".avi");
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('H', 'F', 'Y', 'U'), test::kClipFps,
                           cv::Size(test::kClipWidth, test::kClipHeight));
    EXPECT_TRUE(writer.isOpened());
    for (const cv::Mat& frame : clip.frames) writer.write(frame);
    return path;
  }

  // The clip rendered with the test mask by the finder; empty when the renderer failed.
  std::vector<cv::Mat> Render(const std::string& video, const std::string& name, FaceFinderKind finder) {
    const std::string pattern = name + "_" + FaceFinderName(finder) + "_%03d.bmp";
    const RunResult r = Run(kRender, std::string("--face-finder ") + FaceFinderName(finder) + " --effect '" + m_mask +
                                         "' '" + video + "' '" + m_folder.File(pattern) + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // the model is there: nothing to say
    std::vector<cv::Mat> frames;
    for (int i = 0;; ++i) {
      char file[64];
      std::snprintf(file, sizeof file, pattern.c_str(), i);
      if (!fs::exists(m_folder.File(file))) break;
      frames.push_back(cv::imread(m_folder.File(file), cv::IMREAD_COLOR));
    }
    return frames;
  }

  test::CTempFolder m_folder;
  std::string m_mask;
};

TEST_F(FaceFinderRender, TheNeuralFinderKeepsTheMaskOnTheMovingFace) {
  const char* figures = std::getenv("VIDORRA_FACE_FIGURES");
  std::vector<FaceFinderKind> finders = {FaceFinderKind::kNeural};
  if (figures != nullptr && std::string(figures) == "1") finders.push_back(FaceFinderKind::kClassic);
  const std::vector<test::FaceClip> clips = test::MakeFaceClips();
  for (size_t c = 0; c < clips.size(); ++c) {
    const test::FaceClip& clip = clips[c];
    const std::string name = "clip" + std::to_string(c);
    const std::string video = WriteClip(clip, name);
    for (const FaceFinderKind finder : finders) {
      const std::vector<cv::Mat> rendered = Render(video, name, finder);
      ASSERT_EQ(rendered.size(), clip.frames.size()) << clip.name;
      const test::ClipFigures figures = test::EvaluateRendered(clip, rendered);
      const std::string line = clip.name + ", " + FaceFinderName(finder) + ": " + test::Describe(figures);
      std::printf("%s\n", line.c_str());
      if (finder != FaceFinderKind::kNeural) continue;
      SCOPED_TRACE(line);
      test::ExpectNeuralGoals(clip, figures);
    }
  }
}

TEST_F(FaceFinderRender, AnUnknownFinderIsAUsageError) {
  const RunResult r = Run(kRender, "--face-finder cascade in.png out.png");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "--face-finder needs classic or neural: cascade\n");
}

// A renderer without the model beside it says so in one line, renders with the classic finder
// and succeeds; without a face effect it has nothing to say.
TEST_F(FaceFinderRender, WithoutTheModelTheClassicFinderStandsInAndSaysSo) {
  const std::string alone = m_folder.File("alone");
  fs::create_directories(alone);
  fs::copy_file(kRender, alone + "/vidorra-render");
  cv::imwrite(m_folder.File("face.png"), test::AstronautWorkImage(0, 0));
  RunResult r = Run(alone + "/vidorra-render", "--effect '" + m_mask + "' '" + m_folder.File("face.png") + "' out.png",
                    alone);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, std::string("face model not found: ") + kFaceModelName + "; the classic face finder is used\n");
  r = Run(alone + "/vidorra-render", "'" + m_folder.File("face.png") + "' out.png", alone);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace vidorra
