// The settings window's choices in the settings file: the defaults of a missing file, every
// choice read back as written (what a restart sees), and sizes that are no sizes.

#include <fstream>

#include <gtest/gtest.h>

#include "settings/Settings.h"
#include "settings/StudioChoices.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {
namespace {

TEST(StudioChoices, MissingFileGivesTheDefaultsAndWrittenChoicesComeBack) {
  CTempFolder exe;
  // The folder is new and holds no settings file, so all of these values are defaults.
  const SStudioChoices defaults = ReadStudioChoices(exe.Path());
  EXPECT_EQ(defaults.recordFormat, "avi");
  EXPECT_EQ(defaults.snapshotFormat, "jpeg");
  EXPECT_FALSE(defaults.cameraSize.IsSet());
  EXPECT_EQ(defaults.microphone, "default");
  EXPECT_FALSE(defaults.mirrorPreview);
  EXPECT_EQ(defaults.startCategory, "");

  // Written before the choices, so that the check further down can show WriteStudioChoices leaves
  // foreign keys alone.
  ASSERT_TRUE(WriteOutputFolder(exe.Path(), "/tmp/kept"));
  // Each of the six choices differs from its default, so one that is not written or not read back
  // fails its check.
  SStudioChoices chosen;
  chosen.recordFormat = "webm";
  chosen.snapshotFormat = "png";
  chosen.cameraSize = {1280, 720};
  chosen.microphone = "plughw:CARD=Mic,DEV=0";
  chosen.mirrorPreview = true;
  chosen.startCategory = "Masks";
  ASSERT_TRUE(WriteStudioChoices(exe.Path(), chosen));
  const SStudioChoices back = ReadStudioChoices(exe.Path());
  EXPECT_EQ(back.recordFormat, "webm");
  EXPECT_EQ(back.snapshotFormat, "png");
  EXPECT_EQ(back.cameraSize.width, 1280);
  EXPECT_EQ(back.cameraSize.height, 720);
  EXPECT_EQ(back.microphone, "plughw:CARD=Mic,DEV=0") << "device names keep their case";
  EXPECT_TRUE(back.mirrorPreview);
  EXPECT_EQ(back.startCategory, "Masks");
  EXPECT_EQ(ReadOutputFolder(exe.Path()), "/tmp/kept") << "the other keys are kept";

  // An unset size has to overwrite the stored one; if the write skipped it, 1280x720 would come
  // back.
  chosen.cameraSize = {};
  chosen.mirrorPreview = false;
  ASSERT_TRUE(WriteStudioChoices(exe.Path(), chosen));
  EXPECT_FALSE(ReadStudioChoices(exe.Path()).cameraSize.IsSet());
  EXPECT_FALSE(ReadStudioChoices(exe.Path()).mirrorPreview);
}

TEST(StudioChoices, CameraSizeText) {
  struct Case {
    const char* text;
    int width, height;
  };
  // Blanks and a capital X are accepted, and 7680 is the largest width: 7681 is refused. A refused
  // text gives 0 for both sides, never half a size: "640" does not yield a width of 640.
  const Case cases[] = {{"640x480", 640, 480}, {" 1280 X 720 ", 1280, 720}, {"1x1", 1, 1}, {"7680x4320", 7680, 4320},
                        {"", 0, 0},         {"640", 0, 0},           {"0x480", 0, 0}, {"-640x480", 0, 0},
                        {"640x480x3", 0, 0}, {"7681x10", 0, 0},       {"640*480", 0, 0}, {"wide", 0, 0}};
  for (const Case& c : cases) {
    const SCameraSizeChoice size = ParseCameraSize(c.text);
    EXPECT_EQ(size.width, c.width) << c.text;
    EXPECT_EQ(size.height, c.height) << c.text;
  }
  // The text has the form ParseCameraSize reads. An unset size becomes the empty text, which
  // parses back to 0 by 0.
  EXPECT_EQ(CameraSizeText({320, 240}), "320x240");
  EXPECT_EQ(CameraSizeText({}), "");
}

}  // namespace
}  // namespace vidorra::test
