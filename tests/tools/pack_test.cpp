// vidorra-pack, run as a user runs it: create/dump/extract round trips and the errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

// Drives the built vidorra-pack from outside, as a separate process, and judges it by its exit
// code, its captured console output and the files it leaves behind. Inputs and packages live in
// the io folder of a temporary directory that is made anew for each test, while the captured
// output is kept beside io so that listings of io show the tool's own files alone. The round-trip
// tests create a package and then dump or extract it. The error tests prepare good and damaged
// inputs first, record the listing of io, and expect it to be the same after each failing run.
// environ is declared here because posix_spawn is given it, so the tool inherits the environment
// of the test program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Adjacent literals are joined at compile time, so VIDORRA_RUN_DIR has to be defined as a quoted
// string, not as a bare path.
const char* const kTool = VIDORRA_RUN_DIR "/vidorra-pack";
const char* const kPicture = VIDORRA_TEST_DATA_DIR "/astronaut.png";

// exitCode stays -1 when the tool could not be started or was ended by a signal. WEXITSTATUS gives
// 0 to 255, so -1 cannot be mistaken for a real exit code.
struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, because the iterator of a closed stream
// equals the end iterator at once. Binary mode keeps picture and package bytes as they are.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary that dies at the end of the statement, so the bytes are flushed and
// the file closed before a following Run reads it. Existing content is replaced.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class PackToolTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves SetUp, and GoogleTest then skips the test body. The folder is checked
  // before m_dir is used: with an empty path, "io" would be made in the current directory of the
  // test program.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTool)) << kTool;
    ASSERT_FALSE(m_folder.Path().empty());
    m_dir = m_folder.Path();
    fs::create_directories(m_dir / "io");
  }

  // Files the tool reads and writes live in io/; its console output goes elsewhere.
  fs::path In(const std::string& name) const { return m_dir / "io" / name; }

  // Starts the tool without a shell, so spaces, an empty string or non-ASCII text reach it as
  // exactly one argument each. The vector is taken by value because argv needs writable character
  // pointers, which then point into this copy.
  RunResult Run(std::vector<std::string> args) const {
    // The insertion has to come before the pointers are collected, since it may move the strings
    // and leave earlier pointers dangling.
    args.insert(args.begin(), kTool);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The argument list has to end in a null pointer; that is how its length is known.
    argv.push_back(nullptr);
    const std::string outPath = (m_dir / "stdout").string(), errPath = (m_dir / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are standard output and standard error. O_TRUNC empties the files left
    // by the previous run, so a test that runs the tool several times sees the text of the latest
    // run only.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    RunResult result;
    pid_t pid = 0;
    // posix_spawn returns 0 on success and an error number otherwise, not -1. It takes kTool as a
    // path and does not search PATH.
    if (posix_spawn(&pid, kTool, &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      // Waiting for the child comes before its output files are read, otherwise they could still
      // be incomplete.
      if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
  }

  // The order of a directory_iterator is unspecified, so the names are sorted to make two listings
  // comparable with ==.
  std::vector<std::string> IoFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir / "io")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  vidorra::test::CTempFolder m_folder;
  fs::path m_dir;
};

// Every descriptor field, with the 32-bit limits among the values.
json FullDescriptor() {
  json d = json::object();
  const char* scalars[] = {"nPackageType", "nReserved1",  "nDistortion",    "nFilter",
                           "nAnchorMode",  "nCoordMode",  "nWidth",         "nHeight",
                           "nWidthPercent", "nHeightPercent", "bPlayOnce",  "nPosX",
                           "nPosY",        "nReserved2",  "nReserved3",     "bRandomPosition",
                           "nQuadScale",   "nGridColumns", "nGridRows",     "nShiftRed",
                           "nShiftGreen",  "nShiftBlue",  "nBrightness",    "nSaturation",
                           "nContrast",    "nRotation",   "nKernelOffset",  "nKernelFactor",
                           "nReserved4",   "nReserved5"};
  int v = 1;
  // The values run from 1 × 7 - 100 = -93 up to 30 × 7 - 100 = 110 in steps of 7. They all differ
  // and none is 0, so swapped fields show up, and so does a dropped one, which would come back as
  // 0.
  for (const char* name : scalars) d[name] = v++ * 7 - 100;
  d["nWidth"] = 2147483647;
  // The LL suffix makes the literal 64 bits wide, because 2147483648 does not fit in an int before
  // the minus is applied.
  d["nHeight"] = -2147483648LL;
  // The count has to equal the number of durations below, here 3; the tool refuses a descriptor
  // where they disagree. The same holds for nQuadCount and the two quad lists.
  d["nFrameCount"] = 3;
  d["aFrameDurations"] = {100, 250, 40};
  d["nQuadCount"] = 2;
  d["aQuadsAbsolute"] = {{0, 0, 0, 100, 100, 0, 100, 100}, {1, 2, 3, 4, 5, 6, 7, 8}};
  d["aQuadsRelative"] = {{-1, -2, -3, -4, -5, -6, -7, -8}, {10, 20, 30, 40, 50, 60, 70, 80}};
  d["aKernel3"] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  json k5 = json::array();
  for (int i = 0; i < 25; ++i) k5.push_back(i - 12);
  d["aKernel5"] = k5;
  return d;
}

// Keys that dump adds and that a descriptor does not hold. They are erased from the dumped object
// before it is compared with the input.
const char* const kExtraKeys[] = {"nBlock1Size", "nBlock2Size", "nBlock3Size", "rcAnchor",
                                  "attachInfos"};

TEST_F(PackToolTest, CreateThenDumpGivesBackTheDescriptorBlocksAndTexts) {
  const json descriptor = FullDescriptor();
  WriteFile(In("desc.json"), descriptor.dump());
  WriteFile(In("one.bin"), std::string(37, 'q'));
  const RunResult created = Run({"create", "--descriptor", In("desc.json"), "--picture", kPicture,
                                 "--anchor", "-5,6,2147483647,-2147483648", "--block1",
                                 In("one.bin"), "--attach", "made by a test", "--attach",
                                 "second, with ünïcode", In("out.eft")});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(created.err, "");

  const RunResult dumped = Run({"dump", In("out.eft")});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
  json shown = json::parse(dumped.out);
  EXPECT_EQ(shown["nBlock1Size"], 37);
  EXPECT_EQ(shown["nBlock2Size"], fs::file_size(kPicture));
  // Block 3 holds the anchor: four 32-bit integers, 16 bytes.
  EXPECT_EQ(shown["nBlock3Size"], 16);
  EXPECT_EQ(shown["rcAnchor"], json({-5, 6, 2147483647, -2147483648LL}));
  EXPECT_EQ(shown["attachInfos"], json({"made by a test", "second, with ünïcode"}));
  for (const char* key : kExtraKeys) shown.erase(key);
  // JSON objects compare by key and value, so the order in which dump prints the fields does not
  // matter.
  EXPECT_EQ(shown, descriptor);
  // A header of 4096 bytes is followed by the three blocks without padding. The two attach texts
  // add nothing to the size, so they must lie inside the header.
  EXPECT_EQ(fs::file_size(In("out.eft")), 4096 + 37 + fs::file_size(kPicture) + 16);
  EXPECT_EQ(IoFiles(), (std::vector<std::string>{"desc.json", "one.bin", "out.eft"}));
}

TEST_F(PackToolTest, MissingFieldsAreZerosAndAbsentBlocksStayAbsent) {
  WriteFile(In("desc.json"), R"({"nPackageType": 5, "nFilter": 3, "nQuadCount": 1})");
  ASSERT_EQ(Run({"create", "--descriptor", In("desc.json"), In("f.eft")}).exitCode, 0);
  const RunResult dumped = Run({"dump", In("f.eft")});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
  const json shown = json::parse(dumped.out);
  EXPECT_EQ(shown["nPackageType"], 5);
  EXPECT_EQ(shown["nFilter"], 3);
  EXPECT_EQ(shown["nWidth"], 0);
  EXPECT_EQ(shown["aFrameDurations"], json::array());
  // A quad count without lists is accepted and gives that many quads of zeros. A frame count
  // without durations is an error instead, as the "durations missing" case shows.
  EXPECT_EQ(shown["aQuadsAbsolute"], json({{0, 0, 0, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(shown["aKernel5"], json(std::vector<int>(25, 0)));
  EXPECT_EQ(shown["nBlock2Size"], 0);
  EXPECT_EQ(shown["nBlock3Size"], 0);
  // Without block 3 the key is left out altogether, rather than shown as four zeros.
  EXPECT_FALSE(shown.contains("rcAnchor"));
  EXPECT_EQ(shown["attachInfos"], json::array());
  EXPECT_EQ(fs::file_size(In("f.eft")), 4096u);
}

TEST_F(PackToolTest, ExtractGivesBackThePictureUnchanged) {
  WriteFile(In("desc.json"), R"({"nPackageType": 1, "nFrameCount": 1, "aFrameDurations": [80]})");
  ASSERT_EQ(Run({"create", "--descriptor", In("desc.json"), "--picture", kPicture, "--block1",
                 kPicture, In("p.eft")})
                .exitCode,
            0);
  const RunResult extracted = Run({"extract", In("p.eft"), In("back.png")});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
  // The bytes are compared, not the decoded pixels, so extract may not encode the picture again.
  EXPECT_EQ(ReadFile(In("back.png")), ReadFile(kPicture));
}

TEST_F(PackToolTest, HelpPrintsUsage) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: vidorra-pack create"), std::string::npos);
  EXPECT_NE(help.out.find("extract"), std::string::npos);
}

// One failing call: the descriptor is written even when args do not name it, and expectInError is
// a part of the error line, not the whole of it.
struct ErrorCase {
  const char* what;
  std::string descriptor;  // written to desc.json
  std::vector<std::string> args;
  const char* expectInError;
};

class PackToolErrorTest : public PackToolTest {
 protected:
  // The base SetUp runs first because In() needs m_dir. The listing is recorded last, once all
  // inputs exist.
  void SetUp() override {
    PackToolTest::SetUp();
    // A package with a picture, one without, a PNG (mistagged) and a package cut short.
    WriteFile(In("ok.json"), "{}");
    ASSERT_EQ(Run({"create", "--descriptor", In("ok.json"), "--picture", kPicture, In("valid.eft")})
                  .exitCode,
              0);
    ASSERT_EQ(Run({"create", "--descriptor", In("ok.json"), In("nopicture.eft")}).exitCode, 0);
    fs::copy_file(kPicture, In("picture.png"));
    // 5000 bytes keep the whole 4096-byte header and 904 bytes of the picture, so the header is
    // readable but block 2 runs past the end.
    WriteFile(In("cut.eft"), ReadFile(In("valid.eft")).substr(0, 5000));
    // desc.json has to be in the recorded listing, since ExpectCleanFailures rewrites it for each
    // case.
    WriteFile(In("desc.json"), "{}");
    m_inputs = IoFiles();
    d = In("desc.json");
    out = In("out.eft");
    png = In("out.png");
  }

  // Each case: a non-zero exit, exactly one line on standard error naming the problem, no
  // JSON on standard output, and neither the output nor a temporary file left behind.
  void ExpectCleanFailures(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
      SCOPED_TRACE(c.what);
      WriteFile(In("desc.json"), c.descriptor);
      const RunResult r = Run(c.args);
      EXPECT_NE(r.exitCode, 0);
      // This has to be fatal: back() on an empty string is undefined.
      ASSERT_FALSE(r.err.empty());
      // One newline in the text, and that newline at its end, together mean exactly one complete
      // line.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.err.back(), '\n');
      EXPECT_NE(r.err.find(c.expectInError), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find('{'), std::string::npos) << r.out;
      EXPECT_EQ(IoFiles(), m_inputs);
    }
  }

  std::string d, out, png;  // the descriptor and the two outputs, set up per test
  std::vector<std::string> m_inputs;
};

TEST_F(PackToolErrorTest, BadDescriptorsFailCleanly) {
  ExpectCleanFailures({
      {"bad JSON", "{\"nWidth\": ", {"create", "--descriptor", d, out}, "not valid JSON"},
      {"not an object", "[1, 2]", {"create", "--descriptor", d, out}, "one JSON object"},
      {"unknown key", R"({"nWidht": 3})", {"create", "--descriptor", d, out}, "nWidht"},
      {"durations disagree", R"({"nFrameCount": 2, "aFrameDurations": [1]})",
       {"create", "--descriptor", d, out}, "aFrameDurations"},
      {"durations missing", R"({"nFrameCount": 1})", {"create", "--descriptor", d, out},
       "aFrameDurations"},
      {"durations without count", R"({"aFrameDurations": [5]})",
       {"create", "--descriptor", d, out}, "aFrameDurations"},
      {"quads disagree", R"({"nQuadCount": 2, "aQuadsRelative": [[1,2,3,4,5,6,7,8]]})",
       {"create", "--descriptor", d, out}, "aQuadsRelative"},
      {"quad of seven", R"({"nQuadCount": 1, "aQuadsAbsolute": [[1,2,3,4,5,6,7]]})",
       {"create", "--descriptor", d, out}, "aQuadsAbsolute[0]"},
      {"short kernel", R"({"aKernel3": [1, 2, 3]})", {"create", "--descriptor", d, out}, "aKernel3"},
      {"above int32", R"({"nWidth": 2147483648})", {"create", "--descriptor", d, out}, "nWidth"},
      {"below int32", R"({"nPosX": -2147483649})", {"create", "--descriptor", d, out}, "nPosX"},
      {"huge number", R"({"nPosY": 18446744073709551615})", {"create", "--descriptor", d, out},
       "nPosY"},
      {"fraction", R"({"nRotation": 1.5})", {"create", "--descriptor", d, out}, "nRotation"},
      {"string", R"({"nRotation": "90"})", {"create", "--descriptor", d, out}, "nRotation"},
      {"negative count", R"({"nQuadCount": -1})", {"create", "--descriptor", d, out},
       "negative"},
      {"counts past the header", R"({"nQuadCount": 60})", {"create", "--descriptor", d, out},
       "4096"},
  });

  // A failed create leaves an existing package as it was.
  const std::string before = ReadFile(In("valid.eft"));
  // The output named here is a valid package already, so the failing create must not truncate or
  // replace it.
  WriteFile(In("desc.json"), R"({"nFrameCount": 1})");
  EXPECT_NE(Run({"create", "--descriptor", In("desc.json"), In("valid.eft")}).exitCode, 0);
  EXPECT_EQ(ReadFile(In("valid.eft")), before);
}

TEST_F(PackToolErrorTest, BadOptionsAndUnreadablePackagesFailCleanly) {
  // Four of these make 4000 characters, which do not fit into the 4096-byte header beside its
  // other fields.
  const std::string long1000(1000, 'x');
  // The descriptor is a valid empty object in each case, so the failure has to come from the
  // command line or from the files it names.
  ExpectCleanFailures({
      {"descriptor missing", "{}", {"create", "--descriptor", In("none.json"), out}, "none.json"},
      {"picture missing", "{}", {"create", "--descriptor", d, "--picture", In("none.png"), out},
       "none.png"},
      {"anchor of three", "{}", {"create", "--descriptor", d, "--anchor", "1,2,3", out}, "--anchor"},
      {"anchor not a number", "{}", {"create", "--descriptor", d, "--anchor", "1,2,3,x", out},
       "--anchor"},
      {"anchor above int32", "{}",
       {"create", "--descriptor", d, "--anchor", "1,2,3,2147483648", out}, "--anchor"},
      {"empty attach info", "{}", {"create", "--descriptor", d, "--attach", "", out}, "--attach"},
      {"attach infos that do not fit", "{}",
       {"create", "--descriptor", d, "--attach", long1000, "--attach", long1000, "--attach",
        long1000, "--attach", long1000, out},
       "fit"},
      {"unknown option", "{}", {"create", "--descriptor", d, "--colour", "red", out}, "--colour"},
      {"option without value", "{}", {"create", out, "--descriptor"}, "--descriptor"},
      {"no descriptor option", "{}", {"create", out}, "--descriptor"},
      {"no output", "{}", {"create", "--descriptor", d}, "output"},
      {"two outputs", "{}", {"create", "--descriptor", d, out, In("other.eft")}, "other.eft"},
      {"no command", "{}", {}, "command"},
      {"unknown command", "{}", {"pack", out}, "pack"},
      {"dump of a picture", "{}", {"dump", In("picture.png")}, "picture.png is not a readable effect package: wrong tag"},
      {"dump of a cut package", "{}", {"dump", In("cut.eft")},
       "cut.eft is not a readable effect package: block 2 reaches past the end of the file"},
      {"dump of nothing", "{}", {"dump", In("none.eft")}, "none.eft"},
      {"dump of two", "{}", {"dump", In("valid.eft"), In("valid.eft")}, "dump"},
      {"extract of a picture", "{}", {"extract", In("picture.png"), png}, "picture.png is not a readable effect package: wrong tag"},
      {"extract without picture", "{}", {"extract", In("nopicture.eft"), png}, "picture"},
      {"extract without output", "{}", {"extract", In("valid.eft")}, "extract"},
      {"extract into no folder", "{}", {"extract", In("valid.eft"), In("none/out.png")}, "none"},
  });
}

}  // namespace
