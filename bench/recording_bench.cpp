// The encoder thread's work for one second of a 640 × 480 recording: 20 pictures copied out of
// the locked output image, converted to I420 and compressed, and 20 sound slices of 9,600 bytes
// taken out of the ring and compressed, all written into a file of each format (format 0: AVI
// with MPEG-4 and MP3, 1: MP4 with H.264 and AAC, 2: WebM with VP9 and Opus). The process's
// CPU time per iteration (the H.264 and VP9 encoders run threads of their own), divided by one
// second, is the share of one core a recording takes.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "frame/ColourConversion.h"
#include "frame/LockedImage.h"
#include "recording/AudioRing.h"
#include "recording/MediaEncoder.h"

namespace {

void BM_RecordingSecond640x480(benchmark::State& state) {
  const bool withSound = state.range(0) != 0;
  const auto format = static_cast<vidorra::RecordFormat>(state.range(1));
  const std::string path = (std::filesystem::temp_directory_path() /
                            (std::string("vidorra-bench-recording") + vidorra::RecordFormatExtension(format)))
                               .string();
  vidorra::EncoderParams params = vidorra::MakeEncoderParams(640, 480, format);
  if (!withSound) params.nChannels = 0;
  std::unique_ptr<vidorra::IMediaEncoder> encoder;
  vidorra::CreateTarvexDLLInstance(&encoder);
  if (!encoder || encoder->Open(&params, path.c_str()) == 0 || encoder->Start(&params) == 0) {
    state.SkipWithError("the encoder cannot write the file");
    return;
  }
  // Twenty different pictures a second: a bright disc moving over a graded background.
  std::vector<cv::Mat> pictures;
  for (int k = 0; k < 20; ++k) {
    cv::Mat picture(480, 640, CV_8UC3);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) picture.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 255 / 640, y * 255 / 480, (x + y + k * 9) % 256);
    cv::circle(picture, cv::Point(80 + k * 24, 240), 70, cv::Scalar(240, 240, 240), -1);
    pictures.push_back(picture);
  }
  vidorra::CLockedImage output;
  vidorra::CAudioRing ring;
  std::vector<uint8_t> tone(9600 * 20 + 4);
  auto* samples = reinterpret_cast<int16_t*>(tone.data());
  for (size_t i = 0; i < tone.size() / 2; ++i) samples[i] = static_cast<int16_t>(12000 * std::sin(i / 2 * 2 * M_PI * 440 / 48000));
  cv::Mat frame;
  std::vector<uint8_t> picture(static_cast<size_t>(vidorra::PictureBytes(params)));
  std::vector<uint8_t> slice(9600), videoPacket(vidorra::kMaxVideoPacketBytes), audioPacket(vidorra::kMaxAudioPacketBytes);

  for (auto _ : state) {
    state.PauseTiming();
    ring.Clear();
    ring.Write(tone.data(), tone.size());  // the window thread's share, not measured
    state.ResumeTiming();
    for (int k = 0; k < 20; ++k) {
      state.PauseTiming();
      output.WriteScaled(pictures[static_cast<size_t>(k)]);  // the frame thread's share
      state.ResumeTiming();
      if (withSound && ring.ReadSlice(slice.data(), slice.size())) {
        encoder->PutAudio(slice.data(), static_cast<int>(slice.size()));
        int length = 0;
        while (encoder->GetAudioPacket(audioPacket.data(), &length) != 0 && length > 0)
          encoder->WriteAudioPacket(audioPacket.data(), length);
      }
      output.CopyTo(frame);
      vidorra::ConvertBgrToI420(frame.data, picture.data(), 640, 480);
      for (int ready = encoder->PutVideoFrame(picture.data(), static_cast<int>(picture.size())); ready > 0; --ready) {
        int length = 0;
        if (encoder->GetVideoPacket(videoPacket.data(), &length) == 0) break;
        encoder->WriteVideoPacket(videoPacket.data(), length);
      }
    }
  }
  encoder->Close();
  std::remove(path.c_str());
  state.counters["core_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The sound of one picture period at a very low frame rate (vidorra-render --fps 0.05 and
// below): seconds of sound handed to PutAudio in one block, then encoded. The cost per second
// of sound stays flat as the block grows (it is cut into codec frames from an offset).
void BM_PutAudioOneBlock(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "vidorra-bench-block.avi").string();
  vidorra::EncoderParams params = vidorra::MakeEncoderParams(64, 48);
  std::vector<uint8_t> block(static_cast<size_t>(state.range(0)) * 48000 * 4);
  auto* samples = reinterpret_cast<int16_t*>(block.data());
  for (size_t i = 0; i < block.size() / 2; ++i) samples[i] = static_cast<int16_t>(12000 * std::sin(i / 2 * 2 * M_PI * 440 / 48000));
  std::vector<uint8_t> packet(vidorra::kMaxAudioPacketBytes);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<vidorra::IMediaEncoder> encoder;
    vidorra::CreateTarvexDLLInstance(&encoder);
    if (!encoder || encoder->Open(&params, path.c_str()) == 0 || encoder->Start(&params) == 0) {
      state.SkipWithError("the encoder cannot write the file");
      return;
    }
    state.ResumeTiming();
    encoder->PutAudio(block.data(), static_cast<int>(block.size()));
    int length = 0;
    while (encoder->GetAudioPacket(packet.data(), &length) != 0 && length > 0) encoder->WriteAudioPacket(packet.data(), length);
    state.PauseTiming();
    encoder->Close();
    state.ResumeTiming();
  }
  std::remove(path.c_str());
  state.counters["per_second_of_sound"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_RecordingSecond640x480)
    ->ArgsProduct({{1, 0}, {0, 1, 2}})
    ->ArgNames({"sound", "format"})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutAudioOneBlock)->Arg(10)->Arg(100)->ArgName("seconds")->Unit(benchmark::kMillisecond);
