/*
 * Checks reading and writing of ini values against real files, down to the exact bytes left after
 * a write. The fixture gives each test a fresh temporary folder and a path in it; a test puts raw
 * text there, goes through CIniFile, and compares the value or the whole file. A CIniFile holds no
 * stale copy: it answers from what the file contains at the time of the call, so tests may rewrite
 * the file under a live object. WriteString returns zero on failure and nonzero on success.
 */
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using vidorra::CIniFile;

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a path built
    // from an empty folder name.
    ASSERT_FALSE(m_folder.Path().empty());
    m_dir = m_folder.Path();
    m_path = (m_dir / "Vidorra.ini").string();
  }

  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the next line reads it. Binary mode keeps line ends exactly as given.
  void WriteFile(const std::string& text) { std::ofstream(m_path, std::ios::binary) << text; }
  std::string ReadFile() {
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  vidorra::test::CTempFolder m_folder;
  fs::path m_dir;
  std::string m_path;
};

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  // The object is made before the file exists; the later reads must still see each new content.
  CIniFile ini(m_path);
  EXPECT_EQ(ini.GetString("General", "FilePath", "/home/u/VelorinOutput"), "/home/u/VelorinOutput");
  WriteFile("[Other]\nFilePath=/x\n");
  EXPECT_EQ(ini.GetString("General", "FilePath", "dflt"), "dflt");
  WriteFile("[General]\nSomething=/x\n");
  EXPECT_EQ(ini.GetString("General", "FilePath", "dflt"), "dflt");
}

TEST_F(IniFileTest, ReadsValuesLikeTheProfileFunctions) {
  // Section and key match regardless of case, and blanks around key and value are dropped, while
  // the blank inside "My Videos" stays. The same key under [Next] must not be mixed up with this
  // one.
  WriteFile("; comment\r\n[general]\r\n  filepath =  /data/My Videos  \r\n[Next]\r\nFilePath=/no\r\n");
  CIniFile ini(m_path);
  EXPECT_EQ(ini.GetString("General", "FilePath", "dflt"), "/data/My Videos");
  EXPECT_EQ(ini.GetString("Next", "FilePath", "dflt"), "/no");
  WriteFile("[General]\nFilePath=\"/quoted path\"\n");
  EXPECT_EQ(ini.GetString("General", "FilePath", "dflt"), "/quoted path");
  // An overlong value is cut to kMaxValueLength rather than refused.
  WriteFile("[General]\nFilePath=" + std::string(2000, 'a') + "\n");
  EXPECT_EQ(ini.GetString("General", "FilePath", "dflt").size(), CIniFile::kMaxValueLength);
}

TEST_F(IniFileTest, WriteCreatesFileSectionAndKey) {
  CIniFile ini(m_path);
  ASSERT_NE(ini.WriteString("General", "FilePath", "/home/u/out"), 0);
  EXPECT_EQ(ini.GetString("General", "FilePath", "dflt"), "/home/u/out");
  EXPECT_EQ(ReadFile(), "[General]\nFilePath=/home/u/out\n");
}

TEST_F(IniFileTest, WriteKeepsEveryOtherLine) {
  WriteFile("; keep me\n[Other]\nA=1\n\n[General]\nB=2\nFilePath=/old\nC=3\n[Last]\nD=4\n");
  CIniFile ini(m_path);
  ASSERT_NE(ini.WriteString("General", "FilePath", "/new"), 0);
  EXPECT_EQ(ReadFile(), "; keep me\n[Other]\nA=1\n\n[General]\nB=2\nFilePath=/new\nC=3\n[Last]\nD=4\n");
  // A key missing from an existing section goes after that section's last entry.
  ASSERT_NE(ini.WriteString("Other", "E", "5"), 0);
  // The new key lands after A=1 and before the blank line, so the gap between the sections
  // survives.
  EXPECT_EQ(ReadFile(), "; keep me\n[Other]\nA=1\nE=5\n\n[General]\nB=2\nFilePath=/new\nC=3\n[Last]\nD=4\n");
}

// Editors on other systems often start the file with a UTF-8 byte-order mark.
TEST_F(IniFileTest, AByteOrderMarkBeforeTheFirstSectionIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  WriteFile(bom + "[General]\r\nFilePath=/old\r\n");
  CIniFile ini(m_path);
  EXPECT_EQ(ini.GetString("General", "FilePath", "dflt"), "/old");
  // The write also turns the CRLF line ends of the old text into plain LF.
  ASSERT_NE(ini.WriteString("General", "FilePath", "/new"), 0);
  EXPECT_EQ(ReadFile(), bom + "[General]\nFilePath=/new\n");  // one section, the mark kept
  // Only at the very start of the file: elsewhere the bytes are part of the line.
  WriteFile("[General]\n" + bom + "FilePath=/x\n");
  // Here the three bytes become part of the key's name, so FilePath is not found.
  EXPECT_EQ(ini.GetString("General", "FilePath", "dflt"), "dflt");
}

TEST_F(IniFileTest, FailedWriteReportsFailureAndKeepsTheFile) {
  // WriteString does not create missing parent folders, so the write fails.
  CIniFile missingFolder((m_dir / "no" / "such" / "Vidorra.ini").string());
  EXPECT_EQ(missingFolder.WriteString("General", "FilePath", "/x"), 0);
  WriteFile("[General]\nFilePath=/old\n");
  CIniFile ini(m_path);
  // A line break inside a value would split it into two lines of the file, so it is refused and
  // the old value stays.
  EXPECT_EQ(ini.WriteString("General", "FilePath", "two\nlines"), 0);
  EXPECT_EQ(ini.GetString("General", "FilePath", "dflt"), "/old");
}

}  // namespace
