/*
 * Checks the log and debug files through their free functions, by writing lines and reading the
 * files back from disk. The program path decides where the files go, and the first line written
 * opens the file. That path and the open files are state shared by the whole process, so the
 * fixture points them into a temporary folder before each test and closes and resets them
 * afterwards. The later tests cover places that cannot be written and the size cap.
 */
#include "diag/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using namespace vidorra;

namespace {

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LogFileName, CutsAtTheFirstDotOfTheFileNameOnly) {
  // A dot in a folder name must not count: /apps/Release.2/Vidorra.exe keeps its folder. Within
  // the file name the first dot counts, not the last, so vidorra.tar.gz becomes vidorra.log.
  struct Case {
    const char* program;
    const char* expected;
  } cases[] = {
      {"/opt/tools/Vidorra.exe", "/opt/tools/Vidorra.log"},
      {"/home/u/.local/bin/vidorra", "/home/u/.local/bin/vidorra.log"},
      {"/apps/Release.2/Vidorra.exe", "/apps/Release.2/Vidorra.log"},
      {"/apps/vidorra.tar.gz", "/apps/vidorra.log"},
      {"vidorra", "vidorra.log"},
      {"./vidorra", "./vidorra.log"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogFileNameFor(c.program, ".log"), c.expected) << c.program;
  EXPECT_EQ(LogFileNameFor("/x/y/prog", ".dbg"), "/x/y/prog.dbg");
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_temp.Path();
    fs::create_directories(m_dir / "a.b");
    SetLogProgramPath((m_dir / "a.b" / "vidorra").string());
    CloseLog();
    CloseDebugLog();
  }
  void TearDown() override {
    CloseLog();
    CloseDebugLog();
    SetLogProgramPath("");
  }
  fs::path LogPath() const { return m_dir / "a.b" / "vidorra.log"; }
  test::CTempFolder m_temp;
  fs::path m_dir;
};

TEST_F(LogTest, FirstLineOfARunEmptiesTheOldLogThenLinesAppend) {
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // LogLine opens the file.
  std::ofstream(LogPath()) << "left by an earlier run\n";
  LogLine("%d is %5.5f\n", 20, 1.00327);
  LogLine("%s", "second\n");
  EXPECT_EQ(ReadFile(LogPath()), "20 is 1.00327\nsecond\n");
  // Reopening in append mode keeps what is there.
  ASSERT_TRUE(OpenLog(nullptr, true));
  LogLine("third\n");
  EXPECT_EQ(ReadFile(LogPath()), "20 is 1.00327\nsecond\nthird\n");
}

TEST_F(LogTest, LongLinesAreCutTo999Characters) {
  const std::string longText(5000, 'x');
  LogLine("%s", longText.c_str());
  EXPECT_EQ(ReadFile(LogPath()).size(), 999u);
}

TEST_F(LogTest, UnwritableLogDropsLinesAndRetries) {
  // The parent folder does not exist yet, so the file cannot be opened. Once it is created, the
  // next line opens the log; the dropped line was not kept for later.
  SetLogProgramPath((m_dir / "missing" / "vidorra").string());
  LogLine("dropped\n");
  fs::create_directories(m_dir / "missing");
  LogLine("kept\n");
  EXPECT_EQ(ReadFile(m_dir / "missing" / "vidorra.log"), "kept\n");
}

TEST_F(LogTest, DebugFileAndBoth) {
  LogLineBoth("only log\n");  // debug file not open: the log alone
  DebugLine("debug\n");       // opens the default .dbg
  LogLineBoth("both\n");
  EXPECT_EQ(ReadFile(LogPath()), "only log\nboth\n");
  EXPECT_EQ(ReadFile(m_dir / "a.b" / "vidorra.dbg"), "debug\nboth\n");
}

TEST_F(LogTest, ConcurrentLinesStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) LogLine("thread %d line %04d %s\n", t, i, "payload-payload-payload");
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::istringstream lines(ReadFile(LogPath()));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    int thread = -1, index = -1;
    char payload[64] = {};
    // The width 63 leaves room for the terminating null in payload. A line torn by another thread
    // would yield fewer than three fields or a different payload.
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %63s", &thread, &index, payload), 3) << line;
    EXPECT_STREQ(payload, "payload-payload-payload");
    ++count;
  }
  // 4 threads × 500 lines make 2000; a lost line or a stray line break changes the count.
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace

namespace {

// A folder that may not be written, even by root: a read-only tmpfs (root), else mode 0555.
class CReadOnlyFolder {
 public:
  explicit CReadOnlyFolder(const fs::path& folder) : m_folder(folder) {
    fs::create_directories(folder);
    // Root passes over the mode bits, so only a read-only mount stops it from writing. The mount
    // can fail, in a container for example, and then IsReady is false and the test is skipped.
    if (::geteuid() == 0) {
      m_bMounted = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    } else {
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
      // Nothing is mounted here; the flag only means ready, which is why the destructor asks for
      // the user id again before it unmounts.
      m_bMounted = true;
    }
  }
  ~CReadOnlyFolder() {
    // MNT_DETACH takes the mount away even while something in it is still in use. It comes before
    // the permissions call, which would fail on a read-only file system.
    if (::geteuid() == 0 && m_bMounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    std::error_code ignored;
    // Write permission is given back so that the folder can be deleted; the error_code overload
    // keeps the destructor from throwing.
    fs::permissions(m_folder, fs::perms::owner_all, ignored);
  }
  bool IsReady() const { return m_bMounted; }

 private:
  fs::path m_folder;
  bool m_bMounted = false;
};

TEST_F(LogTest, AProgramThatMayNotWriteBesideItselfLogsInTheStateFolder) {
  const fs::path installed = m_dir / "usr" / "lib" / "vidorra";
  // Being local to the test body, this is undone before the fixture's TearDown and before m_temp
  // goes.
  CReadOnlyFolder readOnly(installed);
  if (!readOnly.IsReady()) GTEST_SKIP() << "no read-only folder could be made";
  SetLogProgramPath((installed / "vidorra").string());
  struct Case {
    const char* stateHome;  // null: unset
    fs::path expected;
  } cases[] = {
      {"state", m_dir / "state" / "vidorra" / "vidorra.log"},
      {nullptr, m_dir / "home" / ".local" / "state" / "vidorra" / "vidorra.log"},
  };
  for (const Case& c : cases) {
    test::CScopedEnvironment environment;
    environment.Set("HOME", (m_dir / "home").string());
    if (c.stateHome != nullptr) {
      environment.Set("XDG_STATE_HOME", (m_dir / c.stateHome).string());
    } else {
      environment.Unset("XDG_STATE_HOME");
    }
    // Closing makes the next line choose its place again under the new environment; otherwise the
    // second case would go on writing to the first case's file.
    CloseLog();
    LogLine("in the state folder\n");
    EXPECT_EQ(ReadFile(c.expected), "in the state folder\n") << c.expected;
    // The folder must have mode 0700 exactly, with nothing for group or others.
    EXPECT_EQ(fs::status(c.expected.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_FALSE(fs::exists(installed / "vidorra.log"));
}

TEST_F(LogTest, AFileGrownPastTheCapIsKeptAsTheOneBeforeAndANewOneBegins) {
  SetLogSizeCap(1000);
  const std::string line(99, 'a');
  for (int i = 0; i < 35; ++i) LogLine("%s\n", (std::to_string(i % 10) + line.substr(1)).c_str());
  // The cap outlives the test, so it is restored before any check.
  SetLogSizeCap(kLogFileSizeCap);
  // 35 lines of 100 bytes: two full files of 10 put aside in turn, the last 5 lines in the log.
  const std::string before = ReadFile(LogPath().string() + ".1");
  const std::string now = ReadFile(LogPath());
  EXPECT_EQ(before.size(), 1000u);
  EXPECT_EQ(before.front(), '0');  // lines 20..29
  EXPECT_EQ(now.size(), 500u);
  EXPECT_EQ(now.front(), '0');  // lines 30..34
  EXPECT_FALSE(fs::exists(LogPath().string() + ".2"));
  std::vector<std::string> files;
  // Listing the folder also catches files put aside under an unexpected name.
  for (const auto& entry : fs::directory_iterator(LogPath().parent_path())) files.push_back(entry.path().filename());
  EXPECT_EQ(files.size(), 2u);
}

}  // namespace
