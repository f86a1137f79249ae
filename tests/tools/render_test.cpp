// Runs the built vidorra-render (and vidorra-pack to author packages) as a user would.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/recording/MediaProbe.h"
#include "tests/recording/ToneSound.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs the built vidorra-render through the shell on small pictures, videos and sounds made on the
// spot, and checks its exit status, its standard error and the files it writes. Each test has a
// temporary folder that is also the working directory of the program, so commands can use bare
// file names. Effects are first turned from JSON into packages by vidorra-pack, and the renderer
// then loads those. Results are read back with OpenCV, as raw bytes, or through ffmpeg and
// ffprobe; the tests that need these tools assert HaveMediaTools first. Exact comparisons are used
// where the output is lossless, tolerances where it is scaled or compressed.
const std::string kRender = std::string(VIDORRA_RUN_DIR) + "/vidorra-render";
const std::string kPack = std::string(VIDORRA_RUN_DIR) + "/vidorra-pack";
// A picture whose header is damaged (a colour type that does not exist).
const char* const kCorruptPng = VIDORRA_TEST_DATA_DIR "/png-corrupt/xc1n0g08.png";

// status is -1 when the shell did not exit normally, a value outside the 0 to 255 of a real exit
// status. Standard output is not captured.
struct RunResult {
  int status = -1;
  std::string err;
};

// A missing file gives an empty string, the same as an empty file, so tests that depend on the
// content check its size first or compare it whole.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RenderTest : public ::testing::Test {
 protected:
  // The check comes first because an empty m_dir would turn each Path into a name relative to the
  // current directory of the test program.
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_dir = m_folder.Path();
  }

  std::string Path(const std::string& name) const { return (m_dir / name).string(); }

  // arguments is shell text, not a list: callers put single quotes round paths and round names
  // with a % pattern, and may add redirections of their own. Standard error goes to stderr.txt,
  // which each run overwrites.
  RunResult Run(const std::string& program, const std::string& arguments) {
    const std::string errPath = Path("stderr.txt");
    const std::string command = "cd '" + m_dir.string() + "' && '" + program + "' " + arguments + " 2>'" + errPath + "'";
    const int raw = std::system(command.c_str());
    RunResult result;
    // std::system returns a wait status, so the exit code has to be unpacked. A shell that cannot
    // find the program exits with 127, which none of the statuses expected in this file equals.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.err = ReadFile(errPath);
    return result;
  }

  // A package built with vidorra-pack from a JSON descriptor (and an optional picture).
  std::string Package(const std::string& name, const std::string& json, const std::string& picture = "") {
    // The temporary stream closes at the end of the statement, so the JSON is complete on disk
    // before vidorra-pack opens it.
    std::ofstream(Path(name + ".json")) << json;
    const RunResult r = Run(kPack, "create --descriptor '" + Path(name + ".json") + "'" +
                                       (picture.empty() ? "" : " --picture '" + picture + "'") + " '" +
                                       Path(name + ".eft") + "'");
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. The path is returned even after a failure, and the renderer then reports the
    // package as well.
    EXPECT_EQ(r.status, 0) << r.err;
    return Path(name + ".eft");
  }

  // A solid 480 × 360 picture.
  std::string SolidPicture(const std::string& name, cv::Scalar bgr, cv::Size size = {480, 360}) {
    // The default size is the renderer's working size, so such a picture is not scaled and its
    // pixels can be compared exactly.
    cv::Mat picture(size, CV_8UC3, bgr);
    cv::imwrite(Path(name), picture);
    return Path(name);
  }

  // A WAV of 16-bit PCM: the 440 Hz tone in stereo at 48 kHz, zeros otherwise.
  void WriteWave(const std::string& name, uint32_t rate, uint16_t channels, size_t frames) {
    std::vector<uint8_t> pcm;
    if (rate == 48000 && channels == 2) {
      pcm = vidorra::test::CToneSound().Next(frames);
    } else {
      // Two bytes per sample: 100 frames of mono make 200 zero bytes.
      pcm.assign(frames * channels * 2, 0);
    }
    std::ofstream out(Path(name), std::ios::binary);
    // The integers are written in the byte order of the machine. WAV wants little-endian, so this
    // helper relies on a little-endian host.
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk
    // and 8 for the header of the data chunk, 36 in all, plus the samples.
    u32(static_cast<uint32_t>(36 + pcm.size()));
    out << "WAVEfmt ";
    // The format chunk is 16 bytes long, and the 1 after it marks plain PCM.
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    // Bytes per second, then bytes per frame: 48 kHz stereo gives 48000 × 2 × 2 = 192000 and 4.
    u32(rate * channels * 2);
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    out << "data";
    u32(static_cast<uint32_t>(pcm.size()));
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
  }

  vidorra::test::CTempFolder m_folder;
  fs::path m_dir;
};

TEST_F(RenderTest, PictureWithoutEffectsPassesThrough) {
  cv::Mat input(360, 480, CV_8UC3);
  cv::randu(input, 0, 256);
  cv::imwrite(Path("in.png"), input);
  ASSERT_EQ(Run(kRender, "in.png out.png").status, 0);
  cv::Mat output = cv::imread(Path("out.png"));
  ASSERT_FALSE(output.empty());
  // NORM_INF is the largest difference of any channel of any pixel, so 0 means identical pictures.
  // That is possible because PNG is lossless and the size needs no scaling.
  EXPECT_EQ(cv::norm(input, output, cv::NORM_INF), 0.0);

  // Another size is scaled to the working size and back: same size, close picture.
  cv::Mat smooth(480, 640, CV_8UC3, cv::Scalar(30, 120, 210));
  // A solid colour stays the same under interpolation, so scaling down and up again may cost no
  // more than a rounding step of 1.
  cv::imwrite(Path("big.png"), smooth);
  ASSERT_EQ(Run(kRender, "big.png big_out.bmp").status, 0);
  cv::Mat bigOut = cv::imread(Path("big_out.bmp"));
  ASSERT_EQ(bigOut.size(), cv::Size(640, 480));
  EXPECT_LE(cv::norm(smooth, bigOut, cv::NORM_INF), 1.0);
}

TEST_F(RenderTest, FilterPackageIsApplied) {
  const std::string negative = Package("negative", R"({"nPackageType": 5, "nFilter": 10})");
  SolidPicture("in.png", cv::Scalar(10, 100, 200));
  ASSERT_EQ(Run(kRender, "--effect '" + negative + "' in.png out.png").status, 0);
  const cv::Vec3b pixel = cv::imread(Path("out.png")).at<cv::Vec3b>(100, 100);
  // Each channel becomes 255 minus its value: 10 gives 245, 100 gives 155 and 200 gives 55.
  EXPECT_EQ(pixel, cv::Vec3b(245, 155, 55));
}

TEST_F(RenderTest, NumberedPicturesGetEveryFrameAndTheClockAdvances) {
  // Two frames stacked in one picture: red above blue, 100 ms each, looping.
  cv::Mat strip(40, 20, CV_8UC4, cv::Scalar(0, 0, 255, 255));
  // Each frame is 20 × 20, so the second one starts at row 20. Scalars are in B, G, R, A order,
  // and alpha 255 makes both frames opaque.
  strip(cv::Rect(0, 20, 20, 20)).setTo(cv::Scalar(255, 0, 0, 255));
  cv::imwrite(Path("strip.png"), strip);
  const std::string overlay = Package("overlay", R"({"nPackageType": 1, "nFrameCount": 2,
      "aFrameDurations": [100, 100], "nWidth": 50, "nHeight": 50, "nPosX": 10, "nPosY": 10})",
                                      Path("strip.png"));
  SolidPicture("in.png", cv::Scalar(0, 0, 0));
  // At 10 frames per second each picture advances the clock by 100 ms, exactly the duration of one
  // overlay frame. The quotes keep the shell away from the pattern.
  const RunResult r = Run(kRender, "--effect '" + overlay + "' --frames 3 --fps 10 in.png 'out_%03d.png'");
  ASSERT_EQ(r.status, 0) << r.err;
  const cv::Vec3b red(0, 0, 255), blue(255, 0, 0);
  // Frame k is drawn at k × 100 ms: red, blue, red.
  EXPECT_EQ(cv::imread(Path("out_000.png")).at<cv::Vec3b>(30, 30), red);
  EXPECT_EQ(cv::imread(Path("out_001.png")).at<cv::Vec3b>(30, 30), blue);
  EXPECT_EQ(cv::imread(Path("out_002.png")).at<cv::Vec3b>(30, 30), red);
  EXPECT_FALSE(fs::exists(Path("out_003.png")));

  // Without a number in the name only the last frame is written.
  ASSERT_EQ(Run(kRender, "--effect '" + overlay + "' --frames 2 --fps 10 in.png last.png").status, 0);
  // Two frames end with the one at 100 ms, which shows blue; red would mean that the first frame
  // had been kept.
  EXPECT_EQ(cv::imread(Path("last.png")).at<cv::Vec3b>(30, 30), blue);
}

TEST_F(RenderTest, SeedMakesRandomPositionsRepeatable) {
  cv::Mat spot(10, 10, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  cv::imwrite(Path("spot.png"), spot);
  const std::string random = Package("random", R"({"nPackageType": 1, "nFrameCount": 1,
      "aFrameDurations": [100], "nWidth": 10, "nHeight": 10, "bRandomPosition": 1})", Path("spot.png"));
  SolidPicture("in.png", cv::Scalar(0, 0, 0));
  // Three copies of the overlay draw three random positions per run, which makes it very unlikely
  // that two different seeds give the same picture.
  const std::string effects = "--effect '" + random + "' --effect '" + random + "' --effect '" + random + "' ";
  ASSERT_EQ(Run(kRender, effects + "--seed 5 in.png a.png").status, 0);
  ASSERT_EQ(Run(kRender, effects + "--seed 5 in.png b.png").status, 0);
  ASSERT_EQ(Run(kRender, effects + "--seed 6 in.png c.png").status, 0);
  const cv::Mat a = cv::imread(Path("a.png")), b = cv::imread(Path("b.png")), c = cv::imread(Path("c.png"));
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
  EXPECT_GT(cv::norm(a, c, cv::NORM_INF), 0.0);
  // Positions lie within 0..199, so nothing is drawn right of column 209 or below row 209.
  cv::Mat grey;
  cv::cvtColor(a, grey, cv::COLOR_BGR2GRAY);
  // Something must have been drawn, otherwise the two checks for empty areas would hold for a
  // black picture too.
  EXPECT_GT(cv::countNonZero(grey), 0);
  // A 10-pixel spot at the largest position, 199, ends at 208. The rectangles cover columns 210 to
  // 479 and rows 210 to 359.
  EXPECT_EQ(cv::countNonZero(grey(cv::Rect(210, 0, 270, 360))), 0);
  EXPECT_EQ(cv::countNonZero(grey(cv::Rect(0, 210, 480, 150))), 0);
}

TEST_F(RenderTest, VideoToRawI420) {
  {
    // The writer lives in a block of its own because its destructor finishes the file, which has
    // to happen before the renderer opens it.
    cv::VideoWriter writer(Path("in.avi"), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(320, 240));
    ASSERT_TRUE(writer.isOpened());
    for (int i = 0; i < 5; ++i) writer.write(cv::Mat(240, 320, CV_8UC3, cv::Scalar(0, 0, 0)));
  }
  ASSERT_EQ(Run(kRender, "in.avi out.yuv").status, 0);
  const std::string yuv = ReadFile(Path("out.yuv"));
  // An I420 frame is a full luma plane plus two chroma planes of a quarter each: 320 × 240 × 3 / 2
  // = 115200 bytes, five times over. The video keeps its own size.
  ASSERT_EQ(yuv.size(), 5u * 320 * 240 * 3 / 2);
  EXPECT_EQ(static_cast<unsigned char>(yuv[0]), 16);        // black luma
  // 76800 is 320 × 240, the first byte after the luma plane.
  EXPECT_EQ(static_cast<unsigned char>(yuv[76800]), 128);   // neutral chroma
  ASSERT_EQ(Run(kRender, "--frames 2 in.avi two.yuv").status, 0);
  // For a video input --frames is a limit: two of the five frames are written.
  EXPECT_EQ(fs::file_size(Path("two.yuv")), 2u * 320 * 240 * 3 / 2);
  EXPECT_FALSE(fs::exists(Path("two.yuv.part")));
}

// Rows past the converter's last group of four come out black, as in a recording (not the
// green of a zeroed buffer), in .yuv and .avi, also for a picture under four rows.
TEST_F(RenderTest, RowsPastTheLastGroupOfFourAreBlack) {
  ASSERT_TRUE(vidorra::test::HaveMediaTools());
  // 362 is 90 × 4 + 2, so rows 360 and 361 are left over after the last full group of four.
  SolidPicture("in.png", cv::Scalar(200, 200, 200), cv::Size(480, 362));
  ASSERT_EQ(Run(kRender, "in.png out.yuv").status, 0);
  const std::string yuv = ReadFile(Path("out.yuv"));
  ASSERT_EQ(yuv.size(), 480u * 362 * 3 / 2);
  // The detour through uint8_t matters where char is signed: the chroma value 128 would otherwise
  // read as -128.
  const auto byte = [&](size_t at) { return static_cast<int>(static_cast<uint8_t>(yuv[at])); };
  EXPECT_GT(byte(480 * 359), 150) << "the last converted row is the picture";
  EXPECT_EQ(byte(480 * 360), 16) << "row 360 is black";
  EXPECT_EQ(byte(480 * 362 - 1), 16) << "row 361 is black";
  // The chroma planes are 240 × 181. Their last row, number 180, belongs to the picture rows 360
  // and 361.
  const size_t u = 480 * 362, v = u + 240 * 181;
  EXPECT_EQ(byte(u + 240 * 180), 128) << "its chroma is neutral";
  EXPECT_EQ(byte(v + 240 * 180), 128);

  ASSERT_EQ(Run(kRender, "--frames 2 in.png out.avi").status, 0);
  const std::string decoded = vidorra::test::RunAndRead("ffmpeg -v error -i '" + Path("out.avi") +
                                                        "' -frames:v 1 -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
  ASSERT_EQ(decoded.size(), 480u * 362 * 3);
  // Byte offset of the pixel in the middle of the last row, at three bytes per pixel. The check
  // allows up to 39 instead of 0 because the video is compressed.
  const size_t lastRow = 480u * 361 * 3 + 240 * 3;
  for (int c = 0; c < 3; ++c) EXPECT_LT(static_cast<uint8_t>(decoded[lastRow + c]), 40) << "channel " << c;

  SolidPicture("flat.png", cv::Scalar(200, 200, 200), cv::Size(8, 2));
  ASSERT_EQ(Run(kRender, "flat.png flat.yuv").status, 0);
  // Two rows do not fill one group of four, so the whole picture is black: 8 × 2 = 16 luma bytes
  // of 16, then two chroma planes of 4 × 1 with 8 bytes of 128.
  EXPECT_EQ(ReadFile(Path("flat.yuv")), std::string(16, '\x10') + std::string(8, '\x80'));
}

// An odd size gives frames of the standard I420 layout (chroma planes of ⌈w/2⌉ × ⌈h/2⌉), which
// other tools read.
TEST_F(RenderTest, OddSizesGiveStandardI420Frames) {
  ASSERT_TRUE(vidorra::test::HaveMediaTools());
  cv::Mat picture(19, 31, CV_8UC3, cv::Scalar(0, 0, 255));
  // Columns 0 to 15 stay red and 16 to 30 become blue. The colour edge falls between two chroma
  // samples, so the halves do not mix.
  picture.colRange(16, 31).setTo(cv::Scalar(255, 0, 0));
  cv::imwrite(Path("odd.png"), picture);
  ASSERT_EQ(Run(kRender, "--frames 2 odd.png odd.yuv").status, 0);
  // 31 × 19 = 589 luma bytes and two chroma planes of 16 × 10 give 909. Halves rounded down, 15 ×
  // 9, would give 859.
  const size_t frame = 31 * 19 + 2 * 16 * 10;
  ASSERT_EQ(fs::file_size(Path("odd.yuv")), 2 * frame);
  // A raw file carries no header, so ffmpeg is told the size and the pixel format. Planes of
  // another size would be read at the wrong offsets and give wrong colours.
  const std::string bgr = vidorra::test::RunAndRead("ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s 31x19 -i '" +
                                                    Path("odd.yuv") + "' -frames:v 1 -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
  ASSERT_EQ(bgr.size(), 31u * 19 * 3);
  const auto pixel = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * 31 + x) * 3;
    return cv::Vec3b(static_cast<uint8_t>(bgr[at]), static_cast<uint8_t>(bgr[at + 1]), static_cast<uint8_t>(bgr[at + 2]));
  };
  EXPECT_GT(pixel(4, 4)[2], 200) << "red on the left";
  EXPECT_LT(pixel(4, 4)[0], 60);
  // Column 30 has no partner on its right; its colour comes from the sixteenth chroma column,
  // which exists only because the width is rounded up.
  EXPECT_GT(pixel(30, 4)[0], 200) << "blue up to the last column";
  EXPECT_LT(pixel(30, 4)[2], 60);
}

// One frame rate, not rounded to thousandths, times the pictures and cuts the sound.
TEST_F(RenderTest, OneExactFrameRateForPicturesAndSound) {
  ASSERT_TRUE(vidorra::test::HaveMediaTools());
  SolidPicture("in.png", cv::Scalar(30, 60, 90));
  // Four seconds of sound against 25 / 12.3456, about 2.025 seconds of pictures, so the sound has
  // to be cut.
  WriteWave("long.wav", 48000, 2, 48000 * 4);
  ASSERT_EQ(Run(kRender, "--fps 12.3456 --frames 25 --audio long.wav in.png out.avi").status, 0);
  const vidorra::test::ProbedFile file = vidorra::test::ProbeMedia(Path("out.avi"));
  ASSERT_NE(file.Find("video"), nullptr);
  ASSERT_NE(file.Find("audio"), nullptr);
  const std::string rate = vidorra::test::RunAndRead("ffprobe -v error -select_streams v -show_entries "
                                                     "stream=avg_frame_rate -of csv=p=0 '" + Path("out.avi") + "'");
  // Only the first line is parsed, without its newline. A rate rounded to thousandths would be
  // 12.346, off by 0.0004 and far outside the tolerance.
  EXPECT_NEAR(vidorra::test::ParseRate(rate.substr(0, rate.find('\n'))), 12.3456, 1e-9) << rate;
  EXPECT_NEAR(file.Find("video")->duration, 25 / 12.3456, 0.01);
  // The tolerance is wider than for the pictures because MP3 stores sound in whole frames of 1152
  // samples, 24 ms at 48 kHz.
  EXPECT_NEAR(file.Find("audio")->duration, 25 / 12.3456, 0.03);
}

// Progress on a terminal: for a video, and for a picture rendered as many frames.
TEST_F(RenderTest, ProgressForManyFramesOfAPicture) {
  SolidPicture("in.png", cv::Scalar(1, 2, 3));
  const auto onTerminal = [&](const std::string& arguments) {
    // script gives the renderer a terminal, so it prints its progress.
    return Run("/usr/bin/script", "-qec \"'" + kRender + "' " + arguments + "\" /dev/null > terminal.txt").status == 0
               ? ReadFile(Path("terminal.txt"))
               : std::string("failed");
  };
  EXPECT_NE(onTerminal("--frames 30 in.png many.yuv").find("frame 30 of 30"), std::string::npos);
  EXPECT_EQ(onTerminal("in.png one.png").find("frame"), std::string::npos) << "one picture, no progress";
}

TEST_F(RenderTest, AviHoldsTheRenderedPicturesAndTheWavsSoundAtTheVideosLength) {
  ASSERT_TRUE(vidorra::test::HaveMediaTools());
  cv::Mat picture(360, 480, CV_8UC3);
  cv::randu(picture, 0, 255);
  cv::GaussianBlur(picture, picture, cv::Size(31, 31), 0);  // smooth, so the encoder keeps it close
  cv::imwrite(Path("in.png"), picture);
  WriteWave("tone.wav", 48000, 2, 48000);  // 1 s of sound for 2 s of video: padded
  // No --fps here: 40 frames have to last 2.0 seconds, which means a default rate of 20.
  ASSERT_EQ(Run(kRender, "--frames 40 --audio tone.wav in.png out.avi").status, 0);
  EXPECT_FALSE(fs::exists(Path("out.avi.part")));
  vidorra::test::ExpectRecordingFile(Path("out.avi"), 480, 360, 2.0, 0.1);

  // The pictures are those of a .yuv output, up to the compression.
  ASSERT_EQ(Run(kRender, "--frames 1 in.png out.yuv").status, 0);
  const std::string yuv = ReadFile(Path("out.yuv"));
  const std::string decoded = vidorra::test::RunAndRead("ffmpeg -v error -i '" + Path("out.avi") +
                                                        "' -frames:v 1 -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
  // The sizes must agree before the loop, which uses one index for both strings.
  ASSERT_EQ(decoded.size(), yuv.size());
  double difference = 0.0;
  for (size_t i = 0; i < yuv.size(); ++i)
    difference += std::abs(static_cast<int>(static_cast<uint8_t>(yuv[i])) - static_cast<uint8_t>(decoded[i]));
  // The mean difference per byte over luma and chroma, in steps of 0 to 255. A single byte may be
  // further off, as lossy compression allows.
  EXPECT_LT(difference / static_cast<double>(yuv.size()), 3.0);

  // Without --audio, pictures only; --fps sets the rate; a long WAV is cut.
  WriteWave("long.wav", 48000, 2, 48000 * 3);
  ASSERT_EQ(Run(kRender, "--fps 10 --frames 5 in.png quiet.avi").status, 0);
  ASSERT_EQ(Run(kRender, "--fps 10 --frames 5 --audio long.wav in.png cut.avi").status, 0);
  const vidorra::test::ProbedFile quiet = vidorra::test::ProbeMedia(Path("quiet.avi"));
  // One stream means that no silent sound track is added when --audio is absent.
  EXPECT_EQ(quiet.streams.size(), 1u);
  ASSERT_NE(quiet.Find("video"), nullptr);
  EXPECT_NEAR(quiet.Find("video")->frameRate, 10.0, 1e-6);
  EXPECT_NEAR(quiet.Find("video")->duration, 0.5, 0.06);
  const vidorra::test::ProbedFile cut = vidorra::test::ProbeMedia(Path("cut.avi"));
  ASSERT_NE(cut.Find("audio"), nullptr);
  // Five frames at 10 per second last 0.5 seconds, so the 3 seconds of sound are cut to that
  // length.
  EXPECT_NEAR(cut.Find("audio")->duration, 0.5, 0.1);
}

// Every format a recording is written in: the name's extension chooses it, --format chooses it
// for a name without one of the video extensions.
TEST_F(RenderTest, VideoInEachRecordingFormatWithItsCodecsSizeAndLength) {
  ASSERT_TRUE(vidorra::test::HaveMediaTools());
  cv::Mat picture(360, 480, CV_8UC3);
  cv::randu(picture, 0, 255);
  cv::GaussianBlur(picture, picture, cv::Size(31, 31), 0);
  cv::imwrite(Path("in.png"), picture);
  WriteWave("tone.wav", 48000, 2, 48000 * 2);
  // arguments and output are kept apart because arguments may start with a --format option. The
  // name ffprobe gives to MP4 covers a whole family of containers, so the codecs are compared as
  // well.
  struct Case {
    std::string arguments;
    std::string output;
    std::string container;  // as ffprobe names it
    std::string video;
    std::string audio;
  } cases[] = {
      {"out.avi", "out.avi", "avi", "mpeg4", "mp3"},
      {"out.mp4", "out.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
      {"OUT.WEBM", "OUT.WEBM", "matroska,webm", "vp9", "opus"},
      {"--format webm clip", "clip", "matroska,webm", "vp9", "opus"},
      {"--format MP4 clip.video", "clip.video", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
      {"--format avi out.avi", "out.avi", "avi", "mpeg4", "mp3"},
  };
  // The cases also show that the extension and the value of --format are read without regard to
  // case, that a name may have no extension or an unrelated one, and that naming the format which
  // the extension already implies is accepted.
  for (const Case& c : cases) {
    const RunResult r = Run(kRender, "--frames 40 --audio tone.wav in.png " + c.arguments);
    ASSERT_EQ(r.status, 0) << c.arguments << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.arguments;
    // The temporary name is the full output name with .part added, so "clip" is written as
    // "clip.part".
    EXPECT_FALSE(fs::exists(Path(c.output + ".part"))) << c.arguments;
    const vidorra::test::ProbedFile file = vidorra::test::ProbeMedia(Path(c.output));
    ASSERT_TRUE(file.readable) << c.arguments;
    EXPECT_EQ(file.format, c.container) << c.arguments;
    const vidorra::test::ProbedStream* video = file.Find("video");
    const vidorra::test::ProbedStream* audio = file.Find("audio");
    // Find returns a null pointer for a stream that is not there, so both results are checked
    // fatally before they are used.
    ASSERT_NE(video, nullptr) << c.arguments;
    ASSERT_NE(audio, nullptr) << c.arguments;
    EXPECT_EQ(video->codec, c.video) << c.arguments;
    EXPECT_EQ(video->width, 480) << c.arguments;
    EXPECT_EQ(video->height, 360) << c.arguments;
    EXPECT_NEAR(video->frameRate, 20.0, 1e-6) << c.arguments;
    // 40 frames at 20 per second. The sound gets a wider tolerance, as each codec packs it into
    // frames of its own length.
    EXPECT_NEAR(video->duration, 2.0, 0.1) << c.arguments;
    EXPECT_EQ(audio->codec, c.audio) << c.arguments;
    EXPECT_NEAR(audio->duration, 2.0, 0.15) << c.arguments;
  }
}

TEST_F(RenderTest, ErrorsAreOneLineAndANonZeroStatusWithNothingWritten) {
  SolidPicture("in.png", cv::Scalar(1, 2, 3));
  std::ofstream(Path("broken.eft")) << "not a package";
  // A package cut inside its picture, and one whose overlay has no frames.
  const std::string overlay = Package("overlay", R"({"nPackageType": 1, "nFrameCount": 1, "aFrameDurations": [100],
                                                     "nWidth": 20, "nHeight": 20})", Path("in.png"));
  const std::string whole = ReadFile(overlay);
  // Without an anchor the picture is the last block, so dropping 10 bytes cuts the picture and
  // leaves the header whole.
  std::ofstream(Path("cut.eft"), std::ios::binary) << whole.substr(0, whole.size() - 10);
  // vidorra-pack accepts an overlay without frames; it is the renderer that has to refuse it.
  Package("noframes", R"({"nPackageType": 1})", Path("in.png"));
  WriteWave("mono.wav", 44100, 1, 100);
  // A picture cut short, which the decoding library would complain about in lines of its own.
  const std::string astronaut = ReadFile(std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png");
  // Half of the file keeps the PNG header intact, so the decoder starts properly and runs out of
  // data later.
  std::ofstream(Path("damaged.png"), std::ios::binary) << astronaut.substr(0, astronaut.size() / 2);
  // In the table, status 1 goes with wrong usage, 2 with a package that cannot be loaded, 3 with
  // an unreadable picture or sound and 4 with a video that cannot be created. In "--format in.png
  // out.mp4" the option takes in.png as its value. This test never writes tone.wav, so the last
  // case shows that the output name is checked before the sound is opened.
  struct Case {
    std::string arguments;
    int status;        // 0: any non-zero status
    std::string text;  // what the line says
    std::string output;
  } cases[] = {
      {"--effect broken.eft in.png out.png", 2, "cannot load effect package: broken.eft: shorter than its tag\n",
       "out.png"},
      {"--effect missing.eft in.png out.yuv", 2, "cannot load effect package: missing.eft: No such file or directory\n",
       "out.yuv"},
      {"--effect cut.eft in.png out.png", 2,
       "cannot load effect package: cut.eft: block 2 reaches past the end of the file\n", "out.png"},
      {"--effect noframes.eft in.png out.png", 2, "cannot load effect package: noframes.eft: frame count 0\n",
       "out.png"},
      {"'" + std::string(kCorruptPng) + "' out.png", 3, "cannot read input picture: ", "out.png"},
      {"damaged.png out.png", 3, "cannot read input picture: damaged.png\n", "out.png"},
      {"missing.png out.png", 0, "missing.png", "out.png"},
      {"in.png no/such/folder/out.png", 0, "no/such/folder/out.png", ""},
      {"in.png no/such/folder/out.yuv", 0, "no/such/folder/out.yuv", ""},
      {"in.png out.gif", 0, "out.gif", "out.gif"},
      {"--frames 0 in.png out.png", 0, "--frames", "out.png"},
      {"--fps abc in.png out.png", 0, "--fps", "out.png"},
      {"--bogus in.png out.png", 0, "--bogus", "out.png"},
      {"in.png", 0, "OUTPUT", ""},
      {"in.png 'out_%s.png'", 0, "%", ""},
      {"--audio in.png in.png out.png", 0, "--audio", "out.png"},
      {"--audio missing.wav in.png out.avi", 3, "missing.wav", "out.avi"},
      {"--audio in.png in.png out.avi", 3, "not a WAV file: in.png\n", "out.avi"},
      {"--audio mono.wav in.png out.avi", 3, "needs 48 kHz 16-bit stereo PCM\n", "out.avi"},
      {"in.png no/such/folder/out.avi", 4, "no/such/folder/out.avi", ""},
      {"in.png no/such/folder/out.webm", 4, "no/such/folder/out.webm", ""},
      {"--format mkv in.png out.mkv", 1, "--format needs avi, mp4 or webm: mkv\n", "out.mkv"},
      {"--format in.png out.mp4", 1, "--format needs avi, mp4 or webm: in.png\n", "out.mp4"},
      {"--format webm in.png out.mp4", 1, "--format webm does not fit the output name out.mp4\n", "out.mp4"},
      {"--format mp4 in.png out.png", 1, "--format mp4 does not fit the output name out.png\n", "out.png"},
      {"--audio tone.wav in.png out.yuv", 1, "--audio needs a video output", "out.yuv"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(kRender, c.arguments);
    if (c.status) {
      EXPECT_EQ(r.status, c.status) << c.arguments;
    } else {
      EXPECT_NE(r.status, 0) << c.arguments;
    }
    // A part of the line is enough, but a text that ends in a newline also fixes how the line
    // ends. With the count of newlines below, that rules out extra lines from the decoding
    // library.
    EXPECT_NE(r.err.find(c.text), std::string::npos) << c.arguments << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.arguments << ": " << r.err;
    // output is empty where the folder does not exist or where no usable output name was given, so
    // there is no file to look for.
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(Path(c.output))) << c.arguments;
    }
  }
}

// A picture that decodes with the library's warnings (an sRGB profile it calls incorrect):
// a success prints nothing.
TEST_F(RenderTest, ASuccessPrintsNothing) {
  const RunResult r = Run(kRender, "'" + std::string(VIDORRA_TEST_DATA_DIR) + "/astronaut.png' out.png");
  EXPECT_EQ(r.status, 0);
  // Standard error must stay empty even though the decoder has warnings about this picture.
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(Path("out.png")));
}

}  // namespace
