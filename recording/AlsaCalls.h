#pragma once
// IAlsaCalls: the few ALSA calls through which the sound capture reaches a device. The program
// uses the system's (alsa-lib); tests give a device of their own that can be busy, overrun or
// vanish, so those paths run through the product's capture code. Results are ALSA's: a count
// or 0 on success, a negative errno on failure.
//
// Threads: as alsa-lib's; one handle is used by one thread at a time.

#include <sys/types.h>

#include <string>

#include "recording/SoundDevice.h"

typedef struct _snd_pcm snd_pcm_t;

namespace vidorra {

class IAlsaCalls {
 public:
  virtual ~IAlsaCalls() = default;
  // Opens name for non-blocking capture in format (interleaved 16-bit) with about periodUs
  // between wake-ups and bufferUs of device buffer, and prepares it.
  virtual int OpenCapture(snd_pcm_t** pcm, const std::string& name, const SoundFormat& format, unsigned periodUs,
                          unsigned bufferUs) = 0;
  virtual int Close(snd_pcm_t* pcm) = 0;
  // Prepares the handle unless it already is.
  virtual int PrepareIfNeeded(snd_pcm_t* pcm) = 0;
  virtual int Start(snd_pcm_t* pcm) = 0;
  virtual int Drop(snd_pcm_t* pcm) = 0;
  // 1 when frames can be read, 0 after timeoutMs without, or an error (−EPIPE: overrun).
  virtual int Wait(snd_pcm_t* pcm, int timeoutMs) = 0;
  // Frames read, −EAGAIN when none wait, or an error.
  virtual ssize_t ReadInterleaved(snd_pcm_t* pcm, void* buffer, unsigned long frames) = 0;
  // After an overrun or a suspend: prepares the handle again (0), else returns the error.
  virtual int Recover(snd_pcm_t* pcm, int error) = 0;
};

// alsa-lib, with its error printing silenced (the capture reports failures itself).
IAlsaCalls& SystemAlsaCalls();

// A sentence for an ALSA result ("Device or resource busy").
std::string AlsaErrorText(int error);

}  // namespace vidorra
