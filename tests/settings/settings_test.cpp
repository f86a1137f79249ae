// Where the settings file lives and how the output folder is read from and written to it.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "settings/Settings.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {
namespace {

// Points HOME at a temporary folder, so that the default paths land there and the user's own
// settings stay out of the tests. m_exe plays the program's folder, where the settings file is
// written.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.Set("HOME", m_home.Path());
    // When set, this variable takes precedence over HOME/.config, so a value inherited from the
    // shell would change the expected paths.
    m_env.Unset("XDG_CONFIG_HOME");
  }
  CTempFolder m_home;
  CTempFolder m_exe;
  // Declared last and therefore destroyed first, before the folders its variables point into.
  CScopedEnvironment m_env;
};

TEST_F(SettingsTest, FileIsBesideAWritableProgramFolderElseInTheUserConfiguration) {
  EXPECT_EQ(SettingsFilePath(m_exe.Path()), m_exe.File("Vidorra.ini"));
  const std::string home = m_home.Path();
  // The flag says whether the program folder is writable, so the fallback can be checked without a
  // real read-only folder.
  EXPECT_EQ(SettingsFilePathFor("/usr/lib/vidorra", false), home + "/.config/Vidorra/Vidorra.ini");
  m_env.Set("XDG_CONFIG_HOME", home + "/cfg");
  EXPECT_EQ(SettingsFilePathFor("/usr/lib/vidorra", false), home + "/cfg/Vidorra/Vidorra.ini");
}

TEST_F(SettingsTest, WrittenFolderIsReadBackAndCreated) {
  const std::string folder = (std::filesystem::path(m_home.Path()) / "Videos").string();
  ASSERT_TRUE(WriteOutputFolder(m_exe.Path(), folder));
  // This must be checked before ReadOutputFolder, because reading is what creates the folder.
  EXPECT_FALSE(std::filesystem::exists(folder));  // writing does not create it
  EXPECT_EQ(ReadOutputFolder(m_exe.Path()), folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  std::ifstream file(m_exe.File("Vidorra.ini"));
  // The extra parentheses around the first argument keep the line from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "[General]\nFilePath=" + folder + "\n");
}

TEST_F(SettingsTest, MissingFileOrKeyGivesTheDefaultFolderInHome) {
  EXPECT_EQ(DefaultOutputFolder(), m_home.File("VelorinOutput"));
  EXPECT_EQ(ReadOutputFolder(m_exe.Path()), m_home.File("VelorinOutput"));
  // Now the file and the section exist and only the key is missing; the answer must be the same as
  // without a file.
  std::ofstream(m_exe.File("Vidorra.ini")) << "[General]\nOther=1\n";
  EXPECT_EQ(ReadOutputFolder(m_exe.Path()), m_home.File("VelorinOutput"));
}

// Only an absolute local folder is taken: an address would send the recordings off the
// machine, and an empty or relative value would put them in "/" or wherever the program runs.
TEST_F(SettingsTest, OnlyAnAbsoluteLocalFolderIsTakenElseTheDefaultWithOneMessage) {
  const std::string fallback = m_home.File("VelorinOutput");
  struct Case {
    std::string value;
    bool message;  // a refused value is named in a message; an empty one is not
  } cases[] = {{"tcp://127.0.0.1:9999", true}, {"udp://10.0.0.1:5000", true}, {"http://example.org/up", true},
               {"pipe:1", true},                {"file:/tmp/x", true},         {"Videos", true},
               {"./out", true},                 {"~/Videos", true},            {"", false}};
  for (const Case& c : cases) {
    // Opening the stream truncates the file, so each case starts with nothing but its own value.
    std::ofstream(m_exe.File("Vidorra.ini")) << "[General]\nFilePath=" << c.value << "\n";
    // The text put in beforehand shows that the function clears the message for an empty value
    // instead of leaving it untouched.
    std::string problem = "left over";
    EXPECT_EQ(ReadOutputFolder(m_exe.Path(), &problem), fallback) << c.value;
    if (c.message) {
      EXPECT_EQ(problem, "The output folder \"" + c.value +
                             "\" in the settings file is not an absolute local folder; recordings and snapshots "
                             "go to \"" + fallback + "\" instead.");
    } else {
      EXPECT_EQ(problem, "") << c.value;
    }
    // The default folder is created too when it steps in for a refused value, so recordings have
    // somewhere to go.
    EXPECT_TRUE(std::filesystem::is_directory(fallback));
  }
  // A good folder clears the message.
  std::ofstream(m_exe.File("Vidorra.ini")) << "[General]\nFilePath=" << m_home.File("Clips") << "\n";
  std::string problem = "left over";
  EXPECT_EQ(ReadOutputFolder(m_exe.Path(), &problem), m_home.File("Clips"));
  EXPECT_EQ(problem, "");
}

TEST_F(SettingsTest, VirtualCameraIsOnUnlessTheFileTurnsItOff) {
  // The setting is on by default: "0", "off", "false" and "no" turn it off, and an empty value
  // leaves it on. "Off" in the table shows that case does not matter.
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
  // The folder is written first, so reading it back after the camera setting has been written
  // shows that one write keeps the other's key.
  ASSERT_TRUE(WriteOutputFolder(m_exe.Path(), m_home.File("Clips")));
  ASSERT_TRUE(WriteVirtualCamera(m_exe.Path(), false));
  EXPECT_FALSE(ReadVirtualCamera(m_exe.Path()));
  EXPECT_EQ(ReadOutputFolder(m_exe.Path()), m_home.File("Clips"));  // the other key is kept
  ASSERT_TRUE(WriteVirtualCamera(m_exe.Path(), true));
  EXPECT_TRUE(ReadVirtualCamera(m_exe.Path()));
}

TEST_F(SettingsTest, VerboseLogIsOffUnlessTheFileTurnsItOn) {
  EXPECT_FALSE(ReadVerboseLog(m_exe.Path()));  // no file
  // The default is the reverse of the virtual camera's: an empty or unknown value such as "2"
  // leaves the log off. Every pair must have the same type, or the loop's list could not be
  // deduced.
  for (const auto& [value, on] : {std::pair{"1", true}, std::pair{"On", true}, std::pair{"yes", true},
                                  std::pair{"0", false}, std::pair{"", false}, std::pair{"2", false}}) {
    std::ofstream(m_exe.File("Vidorra.ini")) << "[General]\nVerboseLog=" << value << "\n";
    EXPECT_EQ(ReadVerboseLog(m_exe.Path()), on) << '"' << value << '"';
  }
}

TEST_F(SettingsTest, FaceFinderIsNeuralUnlessTheFileSaysClassic) {
  EXPECT_EQ(ReadFaceFinder(m_exe.Path()), "neural");  // no file
  // Only "classic", in any case, selects the other finder; an unknown or empty value falls back to
  // "neural" and is never handed on as it stands.
  for (const auto& [value, finder] : {std::pair{"classic", "classic"}, std::pair{"CLASSIC", "classic"},
                                      std::pair{"neural", "neural"}, std::pair{"other", "neural"}, std::pair{"", "neural"}}) {
    std::ofstream(m_exe.File("Vidorra.ini")) << "[General]\nFaceFinder=" << value << "\n";
    EXPECT_EQ(ReadFaceFinder(m_exe.Path()), finder) << '"' << value << '"';
  }
  // False is not the default here, so if the next write lost this key, the check below would read
  // true and fail.
  ASSERT_TRUE(WriteVirtualCamera(m_exe.Path(), false));
  // Written with a capital, the name still reads back in lower case, so callers can compare it
  // directly.
  ASSERT_TRUE(WriteFaceFinder(m_exe.Path(), "Classic"));
  EXPECT_EQ(ReadFaceFinder(m_exe.Path()), "classic");
  EXPECT_FALSE(ReadVirtualCamera(m_exe.Path()));  // the other key is kept
  ASSERT_TRUE(WriteFaceFinder(m_exe.Path(), "neural"));
  EXPECT_EQ(ReadFaceFinder(m_exe.Path()), "neural");
}

TEST_F(SettingsTest, SnapshotCountdownIsOffUntilTheFileTurnsItOn) {
  EXPECT_FALSE(ReadSnapshotCountdown(m_exe.Path()));  // no file
  // Again only a known word turns the setting on: "maybe" and the empty value count as off.
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"1", true}, {"On", true}, {"yes", true}, {"0", false}, {"off", false}, {"maybe", false}, {"", false}};
  for (const Case& c : cases) {
    std::ofstream(m_exe.File("Vidorra.ini")) << "[General]\nSnapshotCountdown=" << c.value << "\n";
    EXPECT_EQ(ReadSnapshotCountdown(m_exe.Path()), c.on) << '"' << c.value << '"';
  }
  // As above, the non-default false makes a lost key visible after the countdown has been written.
  ASSERT_TRUE(WriteVirtualCamera(m_exe.Path(), false));
  ASSERT_TRUE(WriteSnapshotCountdown(m_exe.Path(), true));
  EXPECT_TRUE(ReadSnapshotCountdown(m_exe.Path()));
  EXPECT_FALSE(ReadVirtualCamera(m_exe.Path())) << "the other key is kept";
  // Turning it off must replace the earlier value; a key left as it was would still read true.
  ASSERT_TRUE(WriteSnapshotCountdown(m_exe.Path(), false));
  EXPECT_FALSE(ReadSnapshotCountdown(m_exe.Path()));
}

}  // namespace
}  // namespace vidorra::test
