// Where the settings file lives and how the output folder is read from and written to it.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "settings/Settings.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.Set("HOME", m_home.Path());
    m_env.Unset("XDG_CONFIG_HOME");
  }
  CTempFolder m_home;
  CTempFolder m_exe;
  CScopedEnvironment m_env;
};

TEST_F(SettingsTest, FileIsBesideAWritableProgramFolderElseInTheUserConfiguration) {
  EXPECT_EQ(SettingsFilePath(m_exe.Path()), m_exe.File("Vidorra.ini"));
  const std::string home = m_home.Path();
  EXPECT_EQ(SettingsFilePathFor("/usr/lib/vidorra", false), home + "/.config/Vidorra/Vidorra.ini");
  m_env.Set("XDG_CONFIG_HOME", home + "/cfg");
  EXPECT_EQ(SettingsFilePathFor("/usr/lib/vidorra", false), home + "/cfg/Vidorra/Vidorra.ini");
}

TEST_F(SettingsTest, WrittenFolderIsReadBackAndCreated) {
  const std::string folder = (std::filesystem::path(m_home.Path()) / "Videos").string();
  ASSERT_TRUE(WriteOutputFolder(m_exe.Path(), folder));
  EXPECT_FALSE(std::filesystem::exists(folder));  // writing does not create it
  EXPECT_EQ(ReadOutputFolder(m_exe.Path()), folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  std::ifstream file(m_exe.File("Vidorra.ini"));
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "[General]\nFilePath=" + folder + "\n");
}

TEST_F(SettingsTest, MissingFileOrKeyGivesTheDefaultFolderInHome) {
  EXPECT_EQ(DefaultOutputFolder(), m_home.File("VelorinOutput"));
  EXPECT_EQ(ReadOutputFolder(m_exe.Path()), m_home.File("VelorinOutput"));
  std::ofstream(m_exe.File("Vidorra.ini")) << "[General]\nOther=1\n";
  EXPECT_EQ(ReadOutputFolder(m_exe.Path()), m_home.File("VelorinOutput"));
}

TEST_F(SettingsTest, VirtualCameraIsOnUnlessTheFileTurnsItOff) {
  EXPECT_TRUE(ReadVirtualCamera(m_exe.Path()));  // no file
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"0", false}, {"1", true}, {"Off", false}, {"false", false}, {"no", false},
               {"yes", true}, {"", true}};
  for (const Case& c : cases) {
    std::ofstream(m_exe.File("Vidorra.ini")) << "[General]\nVirtualCamera=" << c.value << "\n";
    EXPECT_EQ(ReadVirtualCamera(m_exe.Path()), c.on) << '"' << c.value << '"';
  }
  ASSERT_TRUE(WriteOutputFolder(m_exe.Path(), m_home.File("Clips")));
  ASSERT_TRUE(WriteVirtualCamera(m_exe.Path(), false));
  EXPECT_FALSE(ReadVirtualCamera(m_exe.Path()));
  EXPECT_EQ(ReadOutputFolder(m_exe.Path()), m_home.File("Clips"));  // the other key is kept
  ASSERT_TRUE(WriteVirtualCamera(m_exe.Path(), true));
  EXPECT_TRUE(ReadVirtualCamera(m_exe.Path()));
}

TEST_F(SettingsTest, LiveThumbnailsAreOnUntilTurnedOffAndKeepTheOtherSwitch) {
  EXPECT_TRUE(ReadLiveThumbnails(m_exe.Path()));  // no file
  ASSERT_TRUE(WriteVirtualCamera(m_exe.Path(), false));
  EXPECT_TRUE(ReadLiveThumbnails(m_exe.Path()));  // another key says nothing about this one
  ASSERT_TRUE(WriteLiveThumbnails(m_exe.Path(), false));
  EXPECT_FALSE(ReadLiveThumbnails(m_exe.Path()));
  EXPECT_FALSE(ReadVirtualCamera(m_exe.Path()));
  std::ofstream(m_exe.File("Vidorra.ini")) << "[General]\nLiveThumbnails=OFF\n";
  EXPECT_FALSE(ReadLiveThumbnails(m_exe.Path()));
  ASSERT_TRUE(WriteLiveThumbnails(m_exe.Path(), true));
  EXPECT_TRUE(ReadLiveThumbnails(m_exe.Path()));
}

}  // namespace
}  // namespace vidorra::test
