#include "diag/StartupTimeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "diag/Log.h"
#include "tests/support/TempFolder.h"

using namespace vidorra;

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One process-wide timeline: the whole life of it in one test.
TEST(StartupTimeline, StampsStepsFromTheProcessStartUntilTheFirstCameraPictureIsShown) {
  test::CTempFolder folder;
  const std::string log = folder.File("timeline.log");
  ASSERT_TRUE(OpenLog(log.c_str(), false));

  NoteStartupStep("while off");  // off by default: nothing
  EnableStartupTimeline(true);
  EXPECT_TRUE(IsStartupTimelineOn());
  // The process started before this line ran, and not an hour ago.
  const double now = MillisecondsSinceProcessStart();
  EXPECT_GT(now, 0.0);
  EXPECT_LT(now, 3600e3);
  NoteStartupStep("skin laid out");
  NoteFirstPictureShown();  // a paint before any camera picture counts for nothing
  NoteCameraPictureHandedOver();
  NoteCameraPictureHandedOver();  // once only
  NoteFirstPictureShown();
  NoteFirstPictureShown();
  NoteStartupStep("after the first picture");  // dropped
  EnableStartupTimeline(false);
  CloseLog();

  const std::string text = ReadFile(log);
  EXPECT_EQ(text.find("while off"), std::string::npos) << text;
  EXPECT_EQ(text.find("after the first picture"), std::string::npos) << text;
  const size_t skin = text.find(" ms: skin laid out\n");
  const size_t handed = text.find(" ms: first camera picture handed to the preview\n");
  const size_t shown = text.find(" ms: first camera picture shown\n");
  ASSERT_NE(skin, std::string::npos) << text;
  ASSERT_NE(handed, std::string::npos) << text;
  ASSERT_NE(shown, std::string::npos) << text;
  EXPECT_LT(skin, handed);
  EXPECT_LT(handed, shown);
  EXPECT_EQ(text.rfind("first camera picture shown"), text.find("first camera picture shown")) << text;
  EXPECT_EQ(text.rfind("handed to the preview"), text.find("handed to the preview")) << text;
  // Every line says how long after the process's start.
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_EQ(line.rfind("start-up: ", 0), 0u) << line;
    EXPECT_NE(line.find(" ms: "), std::string::npos) << line;
  }
  EXPECT_EQ(count, 3);
}

}  // namespace
