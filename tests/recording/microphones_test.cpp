// The microphone list and the level meter on microphones of the test's own ALSA configuration:
// a file-backed capture device that plays a recorded tone, and a silent one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

#include "recording/Microphones.h"
#include "recording/WaveSoundDevice.h"
#include "tests/recording/FakeAlsa.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

// HOME with an .asoundrc naming "vidorratestmic", which captures tone.raw (a tone of peak 16000
// at 48 kHz stereo), and "vidorraquietmic", which captures silence. ALSA reads its configuration on first use, so each
// test sets this up before any ALSA call (ctest runs every test in a process of its own).
class MicrophonesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<int16_t> tone(48000 * 2 * 3);
    for (size_t i = 0; i < tone.size() / 2; ++i) {
      const auto value = static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 48000.0)));
      tone[2 * i] = tone[2 * i + 1] = value;
    }
    std::ofstream(m_home.File("tone.raw"), std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size() * sizeof(int16_t)));
    std::ofstream(m_home.File(".asoundrc")) << "pcm.vidorratestmic {\n  type file\n  slave.pcm \"null\"\n"
                                               "  file \"/dev/null\"\n  infile \"" << m_home.File("tone.raw")
                                            << "\"\n  format \"raw\"\n"
                                               "  hint { show on description \"Vidorra test microphone\" }\n}\n"
                                               "pcm.vidorraquietmic {\n  type null\n"
                                               "  hint { show on description \"Quiet\" }\n}\n";
    m_env.Set("HOME", m_home.Path());
  }
  CTempFolder m_home;
  CScopedEnvironment m_env;
};

TEST_F(MicrophonesTest, ListsDefaultFirstThenTheCaptureDevicesWithTheirDescriptions) {
  const std::vector<SMicrophone> list = ListMicrophones();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front().name, "default");
  const auto mic = std::find_if(list.begin(), list.end(), [](const SMicrophone& m) { return m.name == "vidorratestmic"; });
  ASSERT_NE(mic, list.end());
  EXPECT_EQ(mic->description, "Vidorra test microphone");
  for (const SMicrophone& m : list) {
    EXPECT_NE(m.name, "null");
    EXPECT_NE(m.name, "samplerate") << "converters are no microphones";
    EXPECT_FALSE(CWaveSoundDevice::AlsaDeviceName(m.name.c_str()).empty()) << m.name;
  }
  const auto pulse = std::find_if(list.begin(), list.end(), [](const SMicrophone& m) { return m.name == "pulse"; });
  if (pulse != list.end()) {
    EXPECT_LT(pulse - list.begin(), mic - list.begin()) << "the sound server before the rest";
  }
}

TEST_F(MicrophonesTest, LevelFollowsTheSoundAndStops) {
  CMicrophoneLevel level;
  ASSERT_TRUE(level.Start("vidorratestmic")) << level.GetProblem();
  EXPECT_TRUE(level.IsListening());
  // The tone (peak 16000 of 32767) arrives within a few blocks.
  float loud = 0.0f;
  for (int i = 0; i < 100 && loud < 0.4f; ++i) {
    std::this_thread::sleep_for(20ms);
    loud = level.GetPeak();
  }
  EXPECT_NEAR(loud, 16000.0f / 32767.0f, 0.02f);
  level.Stop();
  EXPECT_FALSE(level.IsListening());
  EXPECT_EQ(level.GetPeak(), 0.0f);
  // Another device: its own level, from the first block on.
  ASSERT_TRUE(level.Start("vidorraquietmic")) << level.GetProblem();
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(level.GetPeak(), 0.0f);
  ASSERT_TRUE(level.Start("vidorratestmic")) << level.GetProblem();
  loud = 0.0f;
  for (int i = 0; i < 100 && loud < 0.4f; ++i) {
    std::this_thread::sleep_for(20ms);
    loud = level.GetPeak();
  }
  EXPECT_GT(loud, 0.4f);
}

TEST_F(MicrophonesTest, ADeviceThatCannotBeOpenedSaysWhy) {
  CMicrophoneLevel level;
  EXPECT_FALSE(level.Start("vidorranosuchmic"));
  EXPECT_NE(level.GetProblem().find("vidorranosuchmic"), std::string::npos) << level.GetProblem();
  EXPECT_FALSE(level.Start("not a name"));
  EXPECT_NE(level.GetProblem().find("names no sound device"), std::string::npos) << level.GetProblem();
  EXPECT_FALSE(level.IsListening());
}

TEST(MicrophoneLevel, PeakOfSamples) {
  const int16_t samples[] = {0, 100, -32768, 5};
  EXPECT_FLOAT_EQ(PeakOf(samples, 2), 100.0f / 32767.0f);
  EXPECT_FLOAT_EQ(PeakOf(samples, 4), 1.0f);
  EXPECT_FLOAT_EQ(PeakOf(samples, 0), 0.0f);
}

}  // namespace
