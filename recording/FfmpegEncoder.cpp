// The encoder behind IMediaEncoder on libavformat and libavcodec: an AVI file with MPEG-4
// Part 2 video (FourCC XVID) and MP3 sound (PCM where no MP3 encoder is built in), or, as the
// record's container field says, an MP4 with H.264 (libx264) and AAC or a WebM with VP9
// (libvpx) and Opus. The only file of the program that includes the FFmpeg headers.
//
// Timestamps are the two counts: picture k is at k frame periods, sound sample n at n / rate,
// so picture and sound line up whatever the wall clock did; a skipped picture period leaves a
// gap in the video timestamps, which the AVI writer fills with an empty chunk and the MP4 and
// WebM writers give to the picture before as its duration (a player shows it again). What is
// written reaches the file at least every half second, so a process that dies mid-recording
// leaves a file that decoders read up to its last flush: the MP4 is fragmented (an empty index
// up front, then a fragment with its own index every half second; the index at the front,
// "faststart", would need the whole file rewritten at the end and leaves nothing playable after
// a crash), and the WebM writer closes a cluster every half second.
//
// The path is always a local file: it is opened as "file:" + path with the file protocol alone
// allowed, so a name that looks like an address ("tcp://...") never reaches the network.
#include "recording/MediaEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace vidorra {

const char* RecordFormatExtension(RecordFormat format) {
  switch (format) {
    case RecordFormat::Mp4: return ".mp4";
    case RecordFormat::WebM: return ".webm";
    case RecordFormat::Avi: break;
  }
  return ".avi";
}

const char* RecordFormatName(RecordFormat format) { return RecordFormatExtension(format) + 1; }

RecordFormat RecordFormatFromName(const std::string& name) {
  std::string word = !name.empty() && name[0] == '.' ? name.substr(1) : name;
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (RecordFormat format : kAllRecordFormats)
    if (word == RecordFormatName(format)) return format;
  return RecordFormat::Avi;
}

EncoderParams MakeEncoderParams(int width, int height, RecordFormat format) {
  EncoderParams params;
  params.nWidth = width;
  params.nHeight = height;
  params.nOutWidth = width;
  params.nOutHeight = height;
  params.nContainer = format;
  return params;
}

int PictureBytes(const EncoderParams& params) {
  return static_cast<int>(static_cast<long long>(params.nWidth) * params.nHeight * 3 / 2);
}

int MaxVideoPacketBytes(const EncoderParams& params) {
  const long long twice = 2LL * PictureBytes(params);
  return static_cast<int>(std::clamp<long long>(twice, kMaxVideoPacketBytes, 1LL << 30));
}

int AudioSliceBytes(const EncoderParams& params) {
  if (params.nFrameRateNum <= 0) return 0;
  return static_cast<int>(static_cast<double>(params.nSampleRate) * 2.0 * params.nChannels *
                          params.nFrameRateDen / params.nFrameRateNum);
}

namespace {

constexpr auto kFlushInterval = std::chrono::milliseconds(500);
// Longest stretch the MP4 and WebM writers keep in memory before they write it out.
constexpr int kFragmentMicroseconds = 500'000;

// The writer, the codecs and the messages of one format.
struct FormatChoice {
  const char* muxer;
  const char* writerName;    // for "no ... writer"
  const char* videoEncoder;  // by name; nullptr: MPEG-4 Part 2
  const char* videoName;     // for "no ... video encoder"
  const char* audioEncoder;  // by name, else audioFallback
  AVCodecID audioFallback;
};

FormatChoice ChoiceFor(RecordFormat format) {
  switch (format) {
    case RecordFormat::Mp4: return {"mp4", "MP4", "libx264", "H.264", "aac", AV_CODEC_ID_AAC};
    case RecordFormat::WebM: return {"webm", "WebM", "libvpx-vp9", "VP9", "libopus", AV_CODEC_ID_OPUS};
    case RecordFormat::Avi: break;
  }
  return {"avi", "AVI", nullptr, "MPEG-4", "libmp3lame", AV_CODEC_ID_PCM_S16LE};
}
constexpr int kDefaultAudioFrameSamples = 1152;

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(code, text, sizeof text);
  return text;
}

void FreePackets(std::deque<AVPacket*>& packets) {
  for (AVPacket* packet : packets) av_packet_free(&packet);
  packets.clear();
}

class CFfmpegEncoder final : public IMediaEncoder {
 public:
  CFfmpegEncoder() = default;
  ~CFfmpegEncoder() override {
    if (m_pFormat != nullptr) Close();
  }
  CFfmpegEncoder(const CFfmpegEncoder&) = delete;
  CFfmpegEncoder& operator=(const CFfmpegEncoder&) = delete;

  int Open(const EncoderParams* params, const char* path) override;
  int Start(const EncoderParams* params) override;
  int PutVideoFrame(const uint8_t* picture, int bytes) override;
  int PutAudio(const uint8_t* pcm, int bytes) override;
  int GetVideoPacket(uint8_t* buffer, int* length) override {
    return FetchPacket(m_videoPackets, m_pFetchedVideo, buffer, length, m_nMaxVideoPacket);
  }
  int GetAudioPacket(uint8_t* buffer, int* length) override {
    return FetchPacket(m_audioPackets, m_pFetchedAudio, buffer, length, kMaxAudioPacketBytes);
  }
  int WriteVideoPacket(const uint8_t* packet, int length) override {
    return WritePacket(m_pFetchedVideo, m_pVideo, m_pVideoStream, packet, length);
  }
  int WriteAudioPacket(const uint8_t* packet, int length) override {
    return WritePacket(m_pFetchedAudio, m_pAudio, m_pAudioStream, packet, length);
  }
  int Close() override;
  std::string GetLastError() const override { return m_strError; }
  int SkipVideoFrames(int count) override;

 private:
  int Fail(std::string reason) {
    m_strError = std::move(reason);
    return 0;
  }
  bool OpenVideo(const EncoderParams& params);
  bool OpenAudio(const EncoderParams& params);
  // Encodes the first samples sample frames of the pending sound (from m_nPendingOffset).
  bool EncodeAudioFrame(int samples);
  // Moves every packet the codec has ready into queue; false on a codec error.
  bool Drain(AVCodecContext* codec, std::deque<AVPacket*>& queue);
  int FetchPacket(std::deque<AVPacket*>& queue, AVPacket*& fetched, uint8_t* buffer, int* length, int limit);
  int WritePacket(AVPacket* fetched, AVCodecContext* codec, AVStream* stream, const uint8_t* data, int length);
  bool WriteQueued(std::deque<AVPacket*>& queue, AVCodecContext* codec, AVStream* stream);
  bool FlushFile();
  void Release();

  AVFormatContext* m_pFormat = nullptr;
  AVCodecContext* m_pVideo = nullptr;
  AVCodecContext* m_pAudio = nullptr;
  AVStream* m_pVideoStream = nullptr;
  AVStream* m_pAudioStream = nullptr;
  AVFrame* m_pVideoFrame = nullptr;
  AVFrame* m_pAudioFrame = nullptr;
  AVPacket* m_pFetchedVideo = nullptr;  // the last packet Get handed out, for its timestamps
  AVPacket* m_pFetchedAudio = nullptr;
  std::deque<AVPacket*> m_videoPackets;
  std::deque<AVPacket*> m_audioPackets;
  std::vector<int16_t> m_pendingSamples;  // interleaved sound not yet a whole codec frame
  size_t m_nPendingOffset = 0;            // values of m_pendingSamples already encoded
  int m_nAudioFrameSamples = 0;
  int m_nChannels = 0;
  int m_nPictureBytes = 0;
  int m_nMaxVideoPacket = kMaxVideoPacketBytes;
  int64_t m_nVideoFrames = 0;
  int64_t m_nAudioSamples = 0;
  RecordFormat m_format = RecordFormat::Avi;
  bool m_bStarted = false;
  bool m_bFailed = false;  // a write failed: the file takes nothing more
  std::chrono::steady_clock::time_point m_lastFlush;
  std::string m_strError;
};

int CFfmpegEncoder::Open(const EncoderParams* params, const char* path) {
  Release();
  m_strError.clear();
  if (params == nullptr || path == nullptr) return Fail("no parameters or no file name");
  if (params->nWidth <= 0 || params->nHeight <= 0 || params->nWidth % 2 != 0 || params->nHeight % 2 != 0) {
    return Fail("the picture size " + std::to_string(params->nWidth) + " x " + std::to_string(params->nHeight) +
                " cannot be encoded (it needs even sizes)");
  }
  if (params->nFrameRateNum <= 0 || params->nFrameRateDen <= 0) return Fail("no frame rate");
  // The encoders' notes (x264's settings and statistics, the VP9 encoder's version) would
  // fill the program's output at every recording; warnings and errors stay. A level someone
  // chose (not FFmpeg's default) is kept.
  if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_WARNING);
  m_format = params->nContainer;
  const FormatChoice choice = ChoiceFor(m_format);
  int result = avformat_alloc_output_context2(&m_pFormat, nullptr, choice.muxer, path);
  if (result < 0 || m_pFormat == nullptr) return Fail(std::string("no ") + choice.writerName + " writer: " + AvErrorText(result));
  if (!OpenVideo(*params) || (params->nChannels > 0 && !OpenAudio(*params))) {
    Release();
    return 0;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  m_pFormat->protocol_whitelist = av_strdup("file");
  result = avio_open2(&m_pFormat->pb, (std::string("file:") + path).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
  av_dict_free(&options);
  if (result < 0) {
    Release();
    return Fail(AvErrorText(result));
  }
  m_nPictureBytes = PictureBytes(*params);
  m_nMaxVideoPacket = MaxVideoPacketBytes(*params);
  return 1;
}

bool CFfmpegEncoder::OpenVideo(const EncoderParams& params) {
  const FormatChoice choice = ChoiceFor(m_format);
  const AVCodec* codec = choice.videoEncoder != nullptr ? avcodec_find_encoder_by_name(choice.videoEncoder)
                                                        : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (codec == nullptr) return Fail(std::string("no ") + choice.videoName + " video encoder");
  m_pVideoStream = avformat_new_stream(m_pFormat, nullptr);
  m_pVideo = avcodec_alloc_context3(codec);
  m_pVideoFrame = av_frame_alloc();
  if (m_pVideoStream == nullptr || m_pVideo == nullptr || m_pVideoFrame == nullptr) return Fail("out of memory");
  AVRational rate{};
  av_reduce(&rate.num, &rate.den, params.nFrameRateNum, params.nFrameRateDen, 65535);
  m_pVideo->width = params.nWidth;
  m_pVideo->height = params.nHeight;
  m_pVideo->pix_fmt = AV_PIX_FMT_YUV420P;
  m_pVideo->time_base = AVRational{rate.den, rate.num};
  m_pVideo->framerate = rate;
  m_pVideo->bit_rate = params.nVideoBitRate > 0 ? params.nVideoBitRate : 2000000;
  // A key picture every second: a file cut short is decodable from near its end.
  m_pVideo->gop_size = std::max(1, static_cast<int>(std::lround(av_q2d(rate))));
  m_pVideo->max_b_frames = 0;
  AVDictionary* options = nullptr;
  switch (m_format) {
    case RecordFormat::Avi: m_pVideo->codec_tag = MKTAG('X', 'V', 'I', 'D'); break;
    case RecordFormat::Mp4:
      // Live speed on a small machine; no look-ahead, so each picture comes out at once.
      av_dict_set(&options, "preset", "veryfast", 0);
      av_dict_set(&options, "tune", "zerolatency", 0);
      m_pVideo->profile = FF_PROFILE_H264_HIGH;
      break;
    case RecordFormat::WebM:
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, "row-mt", "1", 0);
      av_dict_set(&options, "lag-in-frames", "0", 0);
      m_pVideo->thread_count = 2;
      break;
  }
  if ((m_pFormat->oformat->flags & AVFMT_GLOBALHEADER) != 0) m_pVideo->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int result = avcodec_open2(m_pVideo, codec, &options);
  av_dict_free(&options);
  if (result < 0) return Fail("the video encoder refused the picture format: " + AvErrorText(result));
  avcodec_parameters_from_context(m_pVideoStream->codecpar, m_pVideo);
  m_pVideoStream->time_base = m_pVideo->time_base;
  m_pVideoStream->avg_frame_rate = rate;
  m_pVideoFrame->format = AV_PIX_FMT_YUV420P;
  m_pVideoFrame->width = params.nWidth;
  m_pVideoFrame->height = params.nHeight;
  return true;
}

bool CFfmpegEncoder::OpenAudio(const EncoderParams& params) {
  const FormatChoice choice = ChoiceFor(m_format);
  const AVCodec* codec = avcodec_find_encoder_by_name(choice.audioEncoder);
  if (codec == nullptr) codec = avcodec_find_encoder(choice.audioFallback);
  if (codec == nullptr) return Fail("no sound encoder");
  m_pAudioStream = avformat_new_stream(m_pFormat, nullptr);
  m_pAudio = avcodec_alloc_context3(codec);
  m_pAudioFrame = av_frame_alloc();
  if (m_pAudioStream == nullptr || m_pAudio == nullptr || m_pAudioFrame == nullptr) return Fail("out of memory");
  m_nChannels = params.nChannels;
  m_pAudio->sample_rate = params.nSampleRate;
  av_channel_layout_default(&m_pAudio->ch_layout, params.nChannels);
  // The planar or packed 16-bit form when the codec takes it, else its first form.
  m_pAudio->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* format = codec->sample_fmts; format != nullptr && *format != AV_SAMPLE_FMT_NONE; ++format) {
    if (*format == AV_SAMPLE_FMT_S16P || *format == AV_SAMPLE_FMT_S16) {
      m_pAudio->sample_fmt = *format;
      break;
    }
  }
  if (codec->id != AV_CODEC_ID_PCM_S16LE) m_pAudio->bit_rate = params.nAudioBitRate > 0 ? params.nAudioBitRate : 128000;
  m_pAudio->time_base = AVRational{1, params.nSampleRate};
  int result = avcodec_open2(m_pAudio, codec, nullptr);
  if (result < 0) return Fail("the sound encoder refused the sound format: " + AvErrorText(result));
  avcodec_parameters_from_context(m_pAudioStream->codecpar, m_pAudio);
  m_pAudioStream->time_base = m_pAudio->time_base;
  m_nAudioFrameSamples = m_pAudio->frame_size > 0 ? m_pAudio->frame_size : kDefaultAudioFrameSamples;
  m_pAudioFrame->format = m_pAudio->sample_fmt;
  m_pAudioFrame->sample_rate = m_pAudio->sample_rate;
  m_pAudioFrame->nb_samples = m_nAudioFrameSamples;
  av_channel_layout_copy(&m_pAudioFrame->ch_layout, &m_pAudio->ch_layout);
  result = av_frame_get_buffer(m_pAudioFrame, 0);
  if (result < 0) return Fail("out of memory");
  m_pendingSamples.reserve(static_cast<size_t>(m_nAudioFrameSamples) * 4 * static_cast<size_t>(m_nChannels));
  return true;
}

int CFfmpegEncoder::Start(const EncoderParams*) {
  if (m_pFormat == nullptr || m_pFormat->pb == nullptr) return Fail("the file is not open");
  if (m_bStarted) return 1;
  AVDictionary* options = nullptr;
  if (m_format == RecordFormat::Mp4) {
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    av_dict_set_int(&options, "frag_duration", kFragmentMicroseconds, 0);
  } else if (m_format == RecordFormat::WebM) {
    av_dict_set_int(&options, "cluster_time_limit", kFragmentMicroseconds / 1000, 0);
  }
  const int result = avformat_write_header(m_pFormat, &options);
  av_dict_free(&options);
  if (result < 0) return Fail(AvErrorText(result));
  m_bStarted = true;
  m_lastFlush = std::chrono::steady_clock::now();
  return FlushFile() ? 1 : 0;
}

int CFfmpegEncoder::PutVideoFrame(const uint8_t* picture, int bytes) {
  if (!m_bStarted || m_bFailed) return -1;
  if (picture == nullptr || bytes < m_nPictureBytes) {
    Fail("a picture of the wrong size");
    return -1;
  }
  av_image_fill_arrays(m_pVideoFrame->data, m_pVideoFrame->linesize, picture, AV_PIX_FMT_YUV420P,
                       m_pVideo->width, m_pVideo->height, 1);
  m_pVideoFrame->pts = m_nVideoFrames++;
  const int result = avcodec_send_frame(m_pVideo, m_pVideoFrame);  // the codec copies the pixels
  if (result < 0) {
    Fail("video encoding failed: " + AvErrorText(result));
    return -1;
  }
  if (!Drain(m_pVideo, m_videoPackets)) return -1;
  return static_cast<int>(m_videoPackets.size());
}

int CFfmpegEncoder::SkipVideoFrames(int count) {
  if (!m_bStarted || m_bFailed || count <= 0 || m_nVideoFrames == 0) return 0;
  m_nVideoFrames += count;
  return 1;
}

int CFfmpegEncoder::PutAudio(const uint8_t* pcm, int bytes) {
  if (!m_bStarted || m_bFailed) return 0;
  if (m_pAudio == nullptr) return 1;  // a file without sound takes none
  if (pcm == nullptr || bytes <= 0) return 1;
  const size_t samples = static_cast<size_t>(bytes) / sizeof(int16_t);
  const size_t old = m_pendingSamples.size();
  m_pendingSamples.resize(old + samples);
  std::memcpy(m_pendingSamples.data() + old, pcm, samples * sizeof(int16_t));
  // Whole codec frames are taken from an offset and the rest moved to the front once, so a
  // long block costs its length, not its length times its frames.
  const size_t frameValues = static_cast<size_t>(m_nAudioFrameSamples) * static_cast<size_t>(m_nChannels);
  bool encoded = true;
  while (encoded && m_pendingSamples.size() - m_nPendingOffset >= frameValues) {
    encoded = EncodeAudioFrame(m_nAudioFrameSamples);
    m_nPendingOffset += frameValues;
  }
  m_pendingSamples.erase(m_pendingSamples.begin(), m_pendingSamples.begin() + static_cast<std::ptrdiff_t>(m_nPendingOffset));
  m_nPendingOffset = 0;
  return encoded ? 1 : 0;
}

// Encodes the first `samples` sample frames of the pending sound (padded with silence to the
// codec's frame when it takes only whole frames).
bool CFfmpegEncoder::EncodeAudioFrame(int samples) {
  int result = av_frame_make_writable(m_pAudioFrame);
  if (result < 0) return Fail("out of memory") != 0;
  const bool variable = (m_pAudio->codec->capabilities &
                         (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME)) != 0;
  const int frameSamples = variable ? samples : m_nAudioFrameSamples;
  m_pAudioFrame->nb_samples = frameSamples;
  const int16_t* source = m_pendingSamples.data() + m_nPendingOffset;
  for (int i = 0; i < frameSamples; ++i) {
    for (int c = 0; c < m_nChannels; ++c) {
      const int16_t value = i < samples ? source[static_cast<size_t>(i) * static_cast<size_t>(m_nChannels) + static_cast<size_t>(c)] : 0;
      switch (m_pAudio->sample_fmt) {
        case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(m_pAudioFrame->data[c])[i] = value; break;
        case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(m_pAudioFrame->data[0])[i * m_nChannels + c] = value; break;
        case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(m_pAudioFrame->data[c])[i] = value / 32768.0f; break;
        case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*>(m_pAudioFrame->data[c])[i] = value * 65536; break;
        default: return Fail("the sound encoder takes no sample form known here") != 0;
      }
    }
  }
  m_pAudioFrame->pts = m_nAudioSamples;
  m_nAudioSamples += frameSamples;
  result = avcodec_send_frame(m_pAudio, m_pAudioFrame);
  if (result < 0) return Fail("sound encoding failed: " + AvErrorText(result)) != 0;
  return Drain(m_pAudio, m_audioPackets);
}

bool CFfmpegEncoder::Drain(AVCodecContext* codec, std::deque<AVPacket*>& queue) {
  for (;;) {
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) return Fail("out of memory") != 0;
    const int result = avcodec_receive_packet(codec, packet);
    if (result < 0) {
      av_packet_free(&packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      return Fail("encoding failed: " + AvErrorText(result)) != 0;
    }
    queue.push_back(packet);
  }
}

int CFfmpegEncoder::FetchPacket(std::deque<AVPacket*>& queue, AVPacket*& fetched, uint8_t* buffer, int* length,
                                int limit) {
  if (length == nullptr) return 0;
  *length = 0;
  if (queue.empty() || buffer == nullptr) return 0;
  AVPacket* packet = queue.front();
  queue.pop_front();
  av_packet_free(&fetched);
  fetched = packet;
  if (packet->size > limit) return Fail("a compressed packet larger than the caller's buffer");
  std::memcpy(buffer, packet->data, static_cast<size_t>(packet->size));
  *length = packet->size;
  return 1;
}

int CFfmpegEncoder::WritePacket(AVPacket* fetched, AVCodecContext* codec, AVStream* stream, const uint8_t* data,
                                int length) {
  if (m_bFailed) return 0;
  if (fetched == nullptr || codec == nullptr || data == nullptr || length <= 0) return Fail("no packet to write");
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr || av_new_packet(packet, length) < 0) {
    av_packet_free(&packet);
    return Fail("out of memory");
  }
  std::memcpy(packet->data, data, static_cast<size_t>(length));
  av_packet_copy_props(packet, fetched);
  packet->pts = fetched->pts;
  packet->dts = fetched->dts;
  packet->duration = fetched->duration;
  packet->flags = fetched->flags;
  if (codec == m_pAudio && codec->initial_padding > 0) {
    // The codec counts its priming samples before zero; the file's sound starts at zero.
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += codec->initial_padding;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts += codec->initial_padding;
  }
  packet->stream_index = stream->index;
  av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
  const int result = av_write_frame(m_pFormat, packet);
  av_packet_free(&packet);
  if (result < 0) {
    m_bFailed = true;
    return Fail(AvErrorText(result));
  }
  if (std::chrono::steady_clock::now() - m_lastFlush >= kFlushInterval && !FlushFile()) return 0;
  return 1;
}

bool CFfmpegEncoder::FlushFile() {
  avio_flush(m_pFormat->pb);
  m_lastFlush = std::chrono::steady_clock::now();
  if (m_pFormat->pb->error < 0) {
    m_bFailed = true;
    return Fail(AvErrorText(m_pFormat->pb->error)) != 0;
  }
  return true;
}

bool CFfmpegEncoder::WriteQueued(std::deque<AVPacket*>& queue, AVCodecContext* codec, AVStream* stream) {
  bool written = true;
  while (!queue.empty()) {
    av_packet_free(codec == m_pVideo ? &m_pFetchedVideo : &m_pFetchedAudio);
    AVPacket*& fetched = codec == m_pVideo ? m_pFetchedVideo : m_pFetchedAudio;
    fetched = queue.front();
    queue.pop_front();
    if (written && WritePacket(fetched, codec, stream, fetched->data, fetched->size) == 0) written = false;
  }
  return written;
}

int CFfmpegEncoder::Close() {
  if (m_pFormat == nullptr) return Fail("the file is not open");
  bool closed = true;
  if (m_bStarted) {
    if (!m_bFailed) {
      // The rest of the sound, then what the codecs still hold.
      const size_t values = m_pendingSamples.size() - m_nPendingOffset;
      if (m_pAudio != nullptr && values > 0) EncodeAudioFrame(static_cast<int>(values / static_cast<size_t>(m_nChannels)));
      m_pendingSamples.clear();
      m_nPendingOffset = 0;
      avcodec_send_frame(m_pVideo, nullptr);
      Drain(m_pVideo, m_videoPackets);
      if (m_pAudio != nullptr) {
        avcodec_send_frame(m_pAudio, nullptr);
        Drain(m_pAudio, m_audioPackets);
      }
      closed = WriteQueued(m_videoPackets, m_pVideo, m_pVideoStream);
      if (m_pAudio != nullptr) closed = WriteQueued(m_audioPackets, m_pAudio, m_pAudioStream) && closed;
    }
    // The index and the header's counts; on a full disk this fails and the file stays as
    // flushed, readable without its index.
    const int result = m_bFailed ? -1 : av_write_trailer(m_pFormat);
    if (result < 0 && closed) {
      closed = false;
      if (!m_bFailed) Fail(AvErrorText(result));
    }
  }
  if (m_pFormat->pb != nullptr) {
    avio_flush(m_pFormat->pb);
    if (m_pFormat->pb->error < 0 && closed) {
      closed = false;
      Fail(AvErrorText(m_pFormat->pb->error));
    }
  }
  Release();
  return closed ? 1 : 0;
}

void CFfmpegEncoder::Release() {
  FreePackets(m_videoPackets);
  FreePackets(m_audioPackets);
  av_packet_free(&m_pFetchedVideo);
  av_packet_free(&m_pFetchedAudio);
  av_frame_free(&m_pVideoFrame);
  av_frame_free(&m_pAudioFrame);
  avcodec_free_context(&m_pVideo);
  avcodec_free_context(&m_pAudio);
  if (m_pFormat != nullptr) {
    if (m_pFormat->pb != nullptr) avio_closep(&m_pFormat->pb);
    avformat_free_context(m_pFormat);
    m_pFormat = nullptr;
  }
  m_pVideoStream = nullptr;
  m_pAudioStream = nullptr;
  m_pendingSamples.clear();
  m_nPendingOffset = 0;
  m_nVideoFrames = 0;
  m_nAudioSamples = 0;
  m_nChannels = 0;
  m_bStarted = false;
  m_bFailed = false;
}

}  // namespace

void CreateTarvexDLLInstance(std::unique_ptr<IMediaEncoder>* encoder) {
  if (encoder == nullptr) return;
  encoder->reset(new (std::nothrow) CFfmpegEncoder());
}

}  // namespace vidorra
