#pragma once
// Reads what a media file holds with Debian's ffprobe and ffmpeg (tests only): the streams with
// codec, size, rate and duration, and how much of the file decodes.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vidorra::test {

struct ProbedStream {
  std::string type;   // "video", "audio"
  std::string codec;  // "mpeg4", "mp3", "pcm_s16le"
  std::string tag;    // FourCC as ffprobe spells it ("XVID")
  int width = 0;
  int height = 0;
  double frameRate = 0.0;
  int sampleRate = 0;
  int channels = 0;
  double duration = 0.0;  // from the decoded packets' timestamps
};

struct ProbedFile {
  bool readable = false;
  std::string format;  // "avi"
  std::vector<ProbedStream> streams;
  const ProbedStream* Find(const std::string& type) const {
    for (const ProbedStream& stream : streams)
      if (stream.type == type) return &stream;
    return nullptr;
  }
};

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string RunAndRead(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer{};
  size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), count);
  ::pclose(pipe);
  return output;
}

// Both tools are installed by scripts/setup-deps.sh.
inline bool HaveMediaTools() {
  return !RunAndRead("command -v ffprobe 2>/dev/null").empty() && !RunAndRead("command -v ffmpeg 2>/dev/null").empty();
}

inline double ParseRate(const std::string& rate) {
  const size_t slash = rate.find('/');
  if (slash == std::string::npos) return rate.empty() ? 0.0 : std::stod(rate);
  const double den = std::stod(rate.substr(slash + 1));
  return den == 0.0 ? 0.0 : std::stod(rate.substr(0, slash)) / den;
}

// Durations come from decoding every packet (a file without its index has no header duration).
inline ProbedFile ProbeMedia(const std::string& path) {
  ProbedFile file;
  const std::string json = RunAndRead("ffprobe -v error -show_format -show_streams -count_packets -of json " +
                                      ShellQuote(path) + " 2>/dev/null");
  const auto root = nlohmann::json::parse(json, nullptr, false);
  if (root.is_discarded() || !root.contains("streams")) return file;
  file.readable = true;
  if (root.contains("format")) file.format = root["format"].value("format_name", "");
  for (const auto& s : root["streams"]) {
    ProbedStream stream;
    stream.type = s.value("codec_type", "");
    stream.codec = s.value("codec_name", "");
    stream.tag = s.value("codec_tag_string", "");
    stream.width = s.value("width", 0);
    stream.height = s.value("height", 0);
    stream.frameRate = ParseRate(s.value("r_frame_rate", "0/1"));
    stream.sampleRate = std::atoi(s.value("sample_rate", "0").c_str());
    stream.channels = s.value("channels", 0);
    file.streams.push_back(stream);
  }
  // Decoded length of each stream: the last frame's time plus its duration.
  const std::string frames = RunAndRead("ffprobe -v error -show_entries frame=stream_index,pts_time,duration_time "
                                        "-of csv=p=0 " + ShellQuote(path) + " 2>/dev/null");
  size_t start = 0;
  while (start < frames.size()) {
    size_t end = frames.find('\n', start);
    if (end == std::string::npos) end = frames.size();
    const std::string line = frames.substr(start, end - start);
    start = end + 1;
    int index = -1;
    double pts = 0.0, duration = 0.0;
    if (std::sscanf(line.c_str(), "%d,%lf,%lf", &index, &pts, &duration) >= 2 && index >= 0 &&
        index < static_cast<int>(file.streams.size())) {
      ProbedStream& stream = file.streams[static_cast<size_t>(index)];
      // A picture lasts one frame period (its own duration is not always given).
      if (stream.type == "video" && stream.frameRate > 0.0) duration = 1.0 / stream.frameRate;
      if (pts + duration > stream.duration) stream.duration = pts + duration;
    }
  }
  return file;
}

// The picture and sound streams of a file that must have both: false (nothing to look at) when
// the file cannot be read or lacks either. Tests ASSERT it.
struct ProbedRecording {
  ProbedFile file;
  const ProbedStream* video = nullptr;
  const ProbedStream* audio = nullptr;
};
inline bool ProbeVideoAndSound(const std::string& path, ProbedRecording& probed) {
  probed.file = ProbeMedia(path);
  probed.video = probed.file.Find("video");
  probed.audio = probed.file.Find("audio");
  return probed.file.readable && probed.video != nullptr && probed.audio != nullptr;
}

// The frequency of the first sound stream's tone (decoded to mono): rising crossings of a
// band of ±1000 counted between the first and the last, so quiet stretches do not count;
// 0 when nothing decodes.
inline double DominantFrequency(const std::string& path) {
  const std::string raw = RunAndRead("ffmpeg -v error -i " + ShellQuote(path) +
                                     " -map 0:a:0 -ac 1 -ar 48000 -f s16le - 2>/dev/null");
  const size_t samples = raw.size() / 2;
  std::vector<int16_t> pcm(samples);
  std::memcpy(pcm.data(), raw.data(), samples * 2);
  size_t rises = 0, first = 0, last = 0;
  bool low = false;
  for (size_t i = 0; i < samples; ++i) {
    if (pcm[i] < -1000) low = true;
    if (low && pcm[i] > 1000) {
      low = false;
      if (rises++ == 0) first = i;
      last = i;
    }
  }
  if (rises < 2) return 0.0;
  return static_cast<double>(rises - 1) / (static_cast<double>(last - first) / 48000.0);
}

// The longest quiet stretch of the first sound stream (decoded to mono; |sample| ≤ 64 counts
// as quiet, which the encoder's ripple at a cut stays under): {length, start} in seconds.
inline std::pair<double, double> LongestQuietStretch(const std::string& path) {
  const std::string raw = RunAndRead("ffmpeg -v error -i " + ShellQuote(path) +
                                     " -map 0:a:0 -ac 1 -ar 48000 -f s16le - 2>/dev/null");
  const size_t samples = raw.size() / 2;
  size_t best = 0, bestStart = 0, run = 0;
  for (size_t i = 0; i < samples; ++i) {
    int16_t sample = 0;
    std::memcpy(&sample, raw.data() + 2 * i, 2);
    run = (sample >= -64 && sample <= 64) ? run + 1 : 0;
    if (run > best) {
      best = run;
      bestStart = i + 1 - run;
    }
  }
  return {static_cast<double>(best) / 48000.0, static_cast<double>(bestStart) / 48000.0};
}

// What a recording's file must hold: an AVI with MPEG-4 (XVID) pictures of width × height at
// 20 frames per second lasting about seconds (± tolerance) and an MP3 stream of 48 kHz stereo
// of the same length carrying the 440 Hz tone.
inline void ExpectRecordingFile(const std::string& path, int width, int height, double seconds, double tolerance) {
  const ProbedFile file = ProbeMedia(path);
  ASSERT_TRUE(file.readable) << path;
  EXPECT_EQ(file.format, "avi");
  const ProbedStream* video = file.Find("video");
  const ProbedStream* audio = file.Find("audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->codec, "mpeg4");
  EXPECT_EQ(video->tag, "XVID");
  EXPECT_EQ(video->width, width);
  EXPECT_EQ(video->height, height);
  EXPECT_NEAR(video->frameRate, 20.0, 1e-6);
  EXPECT_NEAR(video->duration, seconds, tolerance);
  EXPECT_EQ(audio->codec, "mp3");
  EXPECT_EQ(audio->sampleRate, 48000);
  EXPECT_EQ(audio->channels, 2);
  EXPECT_NEAR(audio->duration, seconds, tolerance);
  EXPECT_NEAR(audio->duration, video->duration, tolerance);
  EXPECT_NEAR(DominantFrequency(path), 440.0, 5.0);
}

}  // namespace vidorra::test
