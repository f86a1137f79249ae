#pragma once
// Recordings written by the program's own encoder, as the list finds them in the output folder.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "recording/MediaEncoder.h"

namespace vidorra::test {

// Writes frames pictures at 20 a second, without sound, into path as format; closes the file
// unless killed, when the process writing it (a child) ends by SIGKILL right after the last
// picture, as a crashed recording does. A killed recording's pictures are 320 × 240 of noise, so
// its fragments or clusters outgrow the writer's buffer and reach the disk as a real one's do.
// False when it cannot be written.
inline bool WriteRecording(const std::string& path, int frames, RecordFormat format = RecordFormat::Avi,
                           bool killed = false) {
  const auto write = [&] {
    std::unique_ptr<IMediaEncoder> encoder;
    CreateTarvexDLLInstance(&encoder);
    if (!encoder) return false;
    EncoderParams params = killed ? MakeEncoderParams(320, 240, format) : MakeEncoderParams(64, 48, format);
    params.nChannels = 0;
    params.nOutChannels = 0;
    if (encoder->Open(&params, path.c_str()) == 0 || encoder->Start(&params) == 0) return false;
    std::vector<uint8_t> picture(static_cast<size_t>(PictureBytes(params)), 128);
    std::vector<uint8_t> packet(kMaxVideoPacketBytes);
    uint32_t noise = 1;
    for (int i = 0; i < frames; ++i) {
      picture[static_cast<size_t>(i % 64)] = 255;  // a changing picture, so every frame is coded
      if (killed) {
        for (uint8_t& value : picture) value = static_cast<uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
      }
      if (encoder->PutVideoFrame(picture.data(), static_cast<int>(picture.size())) < 0) return false;
      for (int length = 1; length > 0;) {
        length = 0;
        encoder->GetVideoPacket(packet.data(), &length);
        if (length > 0) encoder->WriteVideoPacket(packet.data(), length);
      }
    }
    if (killed) ::raise(SIGKILL);
    return encoder->Close() != 0;
  };
  if (!killed) return write();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    write();
    ::_exit(1);  // not killed: the file could not be written
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace vidorra::test
