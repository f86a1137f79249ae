#include "recording/EncoderThread.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>

#include "diag/Log.h"
#include "diag/ThreadName.h"
#include "frame/AutoResetEvent.h"
#include "frame/ColourConversion.h"
#include "frame/LockedImage.h"
#include "recording/AudioRing.h"
#include "recording/Pacing.h"

namespace vidorra {

CEncoderThread::CEncoderThread(const EncoderThreadParts& parts, const EncoderParams& params,
                               std::unique_ptr<IMediaEncoder> encoder)
    : m_parts(parts), m_params(params), m_pEncoder(std::move(encoder)) {}

CEncoderThread::~CEncoderThread() {
  RequestStop();
  Join();
}

void CEncoderThread::Start() {
  if (m_thread.joinable() || !m_pEncoder) return;
  m_bDone.store(false);
  m_thread = std::thread([this] { Run(); });
}

void CEncoderThread::RequestStop() {
  m_bStop.store(true);
  if (m_parts.paceEvent != nullptr) m_parts.paceEvent->Set();
}

void CEncoderThread::Join() {
  if (m_thread.joinable()) m_thread.join();
}

void CEncoderThread::Fail(const std::string& reason) {
  if (m_bFailed.exchange(true)) return;
  if (m_parts.events != nullptr) m_parts.events->OnRecordingFailed(reason);
}

CEncoderThread::ETake CEncoderThread::TakeSound() {
  if (m_parts.ring == nullptr || !m_parts.ring->ReadSlice(m_slice.data(), m_slice.size())) return ETake::Waiting;
  m_pEncoder->PutAudio(m_slice.data(), static_cast<int>(m_slice.size()));
  m_nSoundBytes.fetch_add(static_cast<int64_t>(m_slice.size()));
  // Every packet now ready: a slice can complete more than one codec frame.
  int length = 0;
  while (m_pEncoder->GetAudioPacket(m_audioPacket.data(), &length) != 0 && length > 0) {
    if (m_pEncoder->WriteAudioPacket(m_audioPacket.data(), length) == 0) return ETake::Failed;
  }
  return ETake::Taken;
}

void CEncoderThread::RepeatPictures(long long count, double elapsed) {
  m_nRepeated.fetch_add(count);
  const auto second = static_cast<long long>(elapsed);
  if (second != m_nSecond) {
    m_nSecond = second;
    m_nRepeatedThisSecond = 0;
  }
  m_nRepeatedThisSecond += static_cast<int>(std::min<long long>(count, kRepeatedPicturesNews));
  if (m_bToldRepeats || m_nRepeatedThisSecond < kRepeatedPicturesNews) return;
  m_bToldRepeats = true;
  LogLine("the encoder cannot keep up: pictures are repeated to keep the recording's length\n");
  if (m_parts.events != nullptr) m_parts.events->OnPicturesRepeated();
}

bool CEncoderThread::HandOverPicture() {
  const cv::Size size(m_params.nWidth, m_params.nHeight);
  if (m_parts.output != nullptr && m_parts.output->CopyTo(m_frame)) {
    const cv::Mat* source = &m_frame;
    if (m_frame.size() != size) {
      // The camera changed during the recording: its frames take the recording's size.
      try {
        cv::resize(m_frame, m_scaled, size, 0, 0, cv::INTER_LINEAR);
        source = &m_scaled;
      } catch (const cv::Exception&) {
        source = nullptr;
      }
    }
    if (source != nullptr && source->isContinuous()) {
      ConvertBgrToI420(source->data, m_picture.data(), size.width, size.height);
    }
  }
  int ready = m_pEncoder->PutVideoFrame(m_picture.data(), static_cast<int>(m_picture.size()));
  if (ready < 0) return false;
  for (; ready > 0; --ready) {
    int length = 0;
    if (m_pEncoder->GetVideoPacket(m_videoPacket.data(), &length) == 0 || length <= 0) break;
    if (m_pEncoder->WriteVideoPacket(m_videoPacket.data(), length) == 0) return false;
  }
  m_nPictures.fetch_add(1);
  return true;
}

void CEncoderThread::Run() {
  SetThreadName("vidorra-encoder");
  const int pictureBytes = PictureBytes(m_params);
  m_picture.assign(static_cast<size_t>(pictureBytes), 0);
  // Rows the converter leaves (heights not a multiple of 4) stay black.
  FillI420Black(m_picture.data(), m_params.nWidth, m_params.nHeight);
  m_slice.assign(static_cast<size_t>(AudioSliceBytes(m_params)), 0);
  m_videoPacket.assign(static_cast<size_t>(MaxVideoPacketBytes(m_params)), 0);
  m_audioPacket.assign(kMaxAudioPacketBytes, 0);
  const double framesPerSecond = static_cast<double>(m_params.nFrameRateNum) / m_params.nFrameRateDen;
  const double bytesPerSecond = 2.0 * m_params.nSampleRate * std::max(1, m_params.nChannels);

  using Clock = std::chrono::steady_clock;
  long long periods = 0;  // picture periods filled so far, with pictures or repeats
  double elapsed = 0.0;
  bool first = true;
  Clock::time_point previous;
  for (;;) {
    m_parts.paceEvent->Wait();
    const bool stopping = m_bStop.load();
    const Clock::time_point now = Clock::now();
    if (!first) elapsed += std::chrono::duration<double>(now - previous).count();
    first = false;
    previous = now;
    // Every slice due: sound that a device delivered ahead of time waits in the ring, so the
    // file's sound never runs more than one slice ahead of the elapsed time (and of the
    // pictures); sound that waited while a picture was encoded goes now. At Stop the sound
    // still waiting is not written.
    bool failed = false;
    while (!stopping && !m_slice.empty() &&
           static_cast<double>(m_nSoundBytes.load()) / bytesPerSecond <= elapsed + kPacingTolerance) {
      const ETake take = TakeSound();
      failed = take == ETake::Failed;
      if (take != ETake::Taken) break;
    }
    if (failed) {
      Fail(m_pEncoder->GetLastError());
      break;
    }
    if (m_parts.verboseLog) LogLine("%lld is %5.5f\n", periods, elapsed);
    // One picture for the newest period begun; the periods missed before it repeat the last
    // picture (the picture is converted only when it goes to the encoder).
    const long long due = PicturePeriodsDue(elapsed, framesPerSecond);
    if (periods < due) {
      const long long missed = due - periods - 1;
      if (missed > 0 && m_pEncoder->SkipVideoFrames(static_cast<int>(missed)) != 0) {
        periods += missed;
        RepeatPictures(missed, elapsed);
      }
      if (!HandOverPicture()) {
        Fail(m_pEncoder->GetLastError());
        break;
      }
      ++periods;
    }
    if (stopping) break;
  }
  if (m_nRepeated.load() > 0) {
    LogLine("%lld of %lld picture periods repeated the picture before them\n",
            static_cast<long long>(m_nRepeated.load()), periods);
  }
  if (m_pEncoder->Close() == 0 && !m_bFailed.load()) Fail(m_pEncoder->GetLastError());
  m_pEncoder.reset();
  m_bDone.store(true);
}

}  // namespace vidorra
