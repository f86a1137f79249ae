#include "recording/Recording.h"

#include "diag/Log.h"
#include "recording/RecordNames.h"
#include "recording/WaveSoundDevice.h"

namespace vidorra {

CRecording::CRecording(RecordingParts parts) : m_parts(std::move(parts)) {
  if (!m_parts.makeSoundDevice) {
    m_parts.makeSoundDevice = [] { return std::make_unique<CWaveSoundDevice>(kSoundBufferDurationMs); };
  }
}

CRecording::~CRecording() {
  Stop();
  m_pEncoderThread.reset();
}

bool CRecording::Record(const std::string& folder, cv::Size frameSize, std::time_t now, std::string* error) {
  if (m_bRecording) {
    if (error != nullptr) *error = "A recording is already running.";
    return false;
  }
  // A thread of an earlier recording has ended (Stop joins it); make sure before the ring is
  // cleared under it.
  m_pEncoderThread.reset();
  EndSoundDevice();

  m_strRecordName = RecordingFileName(TimeStem(now));
  m_strRecordPath = PathInFolder(folder, m_strRecordName);
  m_nRecordSeconds = 0;
  m_ring.Clear();

  // The sound device first: without a microphone the file has no sound stream.
  m_pAudioDevice = m_parts.makeSoundDevice();
  m_bHasSound = false;
  m_strSoundProblem.clear();
  if (m_pAudioDevice) {
    m_pAudioDevice->SetInputNotify(m_parts.soundNotify);
    m_bHasSound = m_pAudioDevice->OpenInput(m_parts.soundDevice.c_str());
    if (!m_bHasSound) NoteSoundProblem("the sound device cannot be opened");
  } else {
    m_strSoundProblem = "there is no sound device";
  }

  // Encoders take even picture sizes.
  EncoderParams params = MakeEncoderParams(frameSize.width & ~1, frameSize.height & ~1);
  if (!m_bHasSound) params.nChannels = 0;
  std::unique_ptr<IMediaEncoder> encoder;
  CreateTarvexDLLInstance(&encoder);
  std::string reason = "no encoder";
  bool opened = false;
  if (encoder) {
    opened = encoder->Open(&params, m_strRecordPath.c_str()) != 0 && encoder->Start(&params) != 0;
    if (!opened) {
      reason = encoder->GetLastError();
      encoder->Close();
      encoder.reset();
    }
  }
  if (!opened) {
    EndSoundDevice();
    if (error != nullptr) *error = "The recording cannot be written to \"" + m_strRecordPath + "\": " + reason + ".";
    LogLine("recording not started: %s: %s\n", m_strRecordPath.c_str(), reason.c_str());
    return false;
  }

  if (m_bHasSound && !m_pAudioDevice->StartInput()) NoteSoundProblem("the sound capture does not start");
  EncoderThreadParts threadParts;
  threadParts.paceEvent = m_parts.paceEvent;
  threadParts.output = m_parts.output;
  threadParts.ring = &m_ring;
  threadParts.events = m_parts.events;
  m_pEncoderThread = std::make_unique<CEncoderThread>(threadParts, params, std::move(encoder));
  m_pEncoderThread->Start();
  m_bRecording = true;
  return true;
}

void CRecording::NoteSoundProblem(const char* fallback) {
  m_strSoundProblem = m_pAudioDevice->GetProblem();
  if (m_strSoundProblem.empty()) m_strSoundProblem = fallback;
  LogLine("no sound for the recording: %s\n", m_strSoundProblem.c_str());
}

RecordingResult CRecording::Stop() {
  if (!m_bRecording) return {};
  m_bRecording = false;
  RecordingResult result;
  result.name = m_strRecordName;
  result.path = m_strRecordPath;
  result.seconds = m_nRecordSeconds;
  result.duration = ClockText(m_nRecordSeconds);
  EndSoundDevice();
  if (m_pEncoderThread) {
    m_pEncoderThread->RequestStop();
    m_pEncoderThread->Join();  // the file is closed and complete
    result.failed = m_pEncoderThread->HasFailed();
  }
  if (m_ring.GetDroppedBytes() > 0) {
    LogLine("%llu bytes of sound were dropped: the ring was full\n",
            static_cast<unsigned long long>(m_ring.GetDroppedBytes()));
  }
  return result;
}

std::string CRecording::OnClockTick() {
  ++m_nRecordSeconds;
  return ClockText(m_nRecordSeconds);
}

std::string CRecording::GetClockText() const { return ClockText(m_nRecordSeconds); }

int CRecording::OnAudioData() {
  if (!m_pAudioDevice || !m_bRecording) return 0;
  if (m_strSoundProblem.empty()) m_strSoundProblem = m_pAudioDevice->GetProblem();
  if (!m_pAudioDevice->ReadInput(&m_audioBlock) || m_audioBlock.GetByteSize() == 0) return 0;
  const size_t length = m_audioBlock.GetByteSize();
  const size_t stored = m_ring.Write(m_audioBlock.GetData(), length);
  if (stored < length) LogLine("sound ring full: %zu bytes dropped\n", length - stored);
  return 1;
}

void CRecording::EndSoundDevice() {
  if (!m_pAudioDevice) return;
  m_pAudioDevice->PauseInput();
  m_pAudioDevice->OpenInput(nullptr);
  m_pAudioDevice.reset();
}

}  // namespace vidorra
