#pragma once
// The encoder interface of a recording: an object that compresses YUV 4:2:0 pictures and PCM
// sound and writes them into one file (AVI by default; MP4 or WebM as the record's container
// field says), made by CreateTarvexDLLInstance, configured by the EncoderParams record. One
// thread uses an encoder object at a time.

#include <cstdint>
#include <memory>
#include <string>

namespace vidorra {

// The file a recording is written as.
//   Avi:  MPEG-4 Part 2 (XVID) and MP3.
//   Mp4:  H.264 and AAC in a fragmented MP4 (a fragment about every half second), so a file
//         cut short by a crash plays up to its last fragment.
//   WebM: VP9 (realtime settings) and Opus, in clusters of about half a second.
enum class RecordFormat : int32_t { Avi = 0, Mp4 = 1, WebM = 2 };
inline constexpr RecordFormat kAllRecordFormats[] = {RecordFormat::Avi, RecordFormat::Mp4, RecordFormat::WebM};
// ".avi", ".mp4", ".webm".
const char* RecordFormatExtension(RecordFormat format);
// The settings' word for it: "avi", "mp4", "webm".
const char* RecordFormatName(RecordFormat format);
// The format named by a settings' word (any case, with or without the dot); Avi for anything else.
RecordFormat RecordFormatFromName(const std::string& name);

// The parameter record: 1,144 bytes, zero except the 32-bit fields below (offsets in bytes).
struct EncoderParams {
  int32_t nWidth = 0;            // 0: width of the pictures handed over
  int32_t nHeight = 0;           // 4: their height
  int32_t nFrameRateNum = 20;    // 8: frames per second = numerator / denominator
  int32_t nFrameRateDen = 1;     // 12
  int32_t nSampleRate = 48000;   // 16: sound handed over
  int32_t nChannels = 2;         // 20: 0 = a file without sound
  int32_t nReserved24 = 0;       // 24
  int32_t nBitsPerSample = 16;   // 28
  int32_t nOutWidth = 0;         // 32: the file's picture
  int32_t nOutHeight = 0;        // 36
  int32_t nOut40 = 24;           // 40: passed as is
  int32_t nOut44 = 1;            // 44: passed as is
  int32_t nOutSampleRate = 48000;  // 48: the file's sound
  int32_t nOutChannels = 2;        // 52
  int32_t nVideoBitRate = 2000000;  // 56: bits per second of the video
  int32_t nAudioBitRate = 128000;   // 60: bits per second of compressed sound
  int32_t nOut64 = 1006;         // 64: passed as is
  int32_t nOut68 = 2002;         // 68: passed as is
  int32_t nOut72 = 100;          // 72: passed as is
  RecordFormat nContainer = RecordFormat::Avi;  // 76: the file's format (0, zero as ever, is AVI)
  uint8_t reserved[1144 - 80] = {};
};
static_assert(sizeof(EncoderParams) == 1144, "the parameter record is 1,144 bytes");

// The record of a recording of width × height pictures at 20 frames per second with 48 kHz
// 16-bit stereo sound, written as format.
EncoderParams MakeEncoderParams(int width, int height, RecordFormat format = RecordFormat::Avi);
// Bytes of one YUV 4:2:0 picture: width × height × 3 / 2.
int PictureBytes(const EncoderParams& params);
// Bytes of sound per frame period: rate × 2 × channels × denominator / numerator, truncated
// (9,600 for the recording's record).
int AudioSliceBytes(const EncoderParams& params);

// Largest packets the caller's buffers take.
inline constexpr int kMaxVideoPacketBytes = 1'024'000;
inline constexpr int kMaxAudioPacketBytes = 512'000;
// The video packet buffer for params: kMaxVideoPacketBytes, or twice a raw picture for
// pictures so large that a detailed key picture can exceed that (3840 × 2160 and up).
int MaxVideoPacketBytes(const EncoderParams& params);

// Results: Open, Start, Write*Packet and Close give non-zero on success and 0 on failure
// (GetLastError then says why in a few words).
class IMediaEncoder {
 public:
  virtual ~IMediaEncoder() = default;
  // Creates the file at path and sets up the streams.
  virtual int Open(const EncoderParams* params, const char* path) = 0;
  // Writes the file's header; pictures and sound may follow.
  virtual int Start(const EncoderParams* params) = 0;
  // One I420 picture of PictureBytes; returns the compressed video packets now ready (0 none,
  // negative on failure).
  virtual int PutVideoFrame(const uint8_t* picture, int bytes) = 0;
  // Interleaved 16-bit PCM; returns non-zero when accepted.
  virtual int PutAudio(const uint8_t* pcm, int bytes) = 0;
  // The next ready video packet into buffer (MaxVideoPacketBytes); length 0 when none.
  virtual int GetVideoPacket(uint8_t* buffer, int* length) = 0;
  // The next ready sound packet into buffer (kMaxAudioPacketBytes); length 0 when none.
  virtual int GetAudioPacket(uint8_t* buffer, int* length) = 0;
  // Write the packet last fetched by the matching Get call (its bytes as given).
  virtual int WriteVideoPacket(const uint8_t* packet, int length) = 0;
  virtual int WriteAudioPacket(const uint8_t* packet, int length) = 0;
  // Writes what the codecs still hold and the index, and closes the file.
  virtual int Close() = 0;
  virtual std::string GetLastError() const = 0;
  // Lets the next count frame periods show the last picture again (the file repeats it, at
  // next to no cost), so the picture handed over next lies count periods later. Non-zero when
  // done; 0 before the first picture or when the encoder cannot (then nothing changed).
  virtual int SkipVideoFrames(int /*count*/) { return 0; }
};

// The factory: stores a new encoder in *encoder, or leaves it empty when none can be made.
void CreateTarvexDLLInstance(std::unique_ptr<IMediaEncoder>* encoder);

}  // namespace vidorra
