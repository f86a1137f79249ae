/*
 * Runs a recording from claiming its file to reporting what became of it. Record sets up the file,
 * the sound device, the encoder and the encoder thread in that order, and undoes the earlier steps
 * when the encoder cannot open. While it runs, the capture thread feeds the ring through
 * OnSoundInputFull and the encoder thread is handed the same ring. Stop takes these down from the
 * writer to the reader, then compares the file on disk with the one Record noted. The owner's
 * clock has to call OnClockTick, as the reported duration counts those calls.
 */
#include "recording/Recording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "diag/Log.h"
#include "recording/RecordNames.h"
#include "recording/WaveSoundDevice.h"

namespace vidorra {

namespace {

// The smallest picture recorded; smaller cameras are scaled up to it. Two would do for the
// encoder, but the colour conversion covers whole groups of four rows only, and a picture of
// fewer rows would be recorded black.
constexpr int kMinimumPictureSide = 4;

// Device and inode together identify a file whatever its name. On failure the outputs keep their
// values.
bool StatOf(const std::string& path, dev_t& device, ino_t& inode) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  device = info.st_dev;
  inode = info.st_ino;
  return true;
}

}  // namespace

// Unset, empty and "0" mean off; any other text, even "no", means on.
bool VerboseLogWanted() {
  const char* value = std::getenv(kVerboseLogVariable);
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

CRecording::CRecording(RecordingParts parts) : m_parts(std::move(parts)) {
  // With the default filled in, Record can call the factory without a test. A given factory may
  // still return null, which Record treats as a recording without sound.
  if (!m_parts.makeSoundDevice) {
    m_parts.makeSoundDevice = [] { return std::make_unique<CWaveSoundDevice>(kSoundBufferDurationMs); };
  }
  // The environment can turn the log on but not off.
  m_parts.verboseLog = m_parts.verboseLog || VerboseLogWanted();
}

// Stop returns at once when nothing runs; the reset then frees the thread object that Stop leaves
// in place for GetEncoderThread.
CRecording::~CRecording() {
  Stop();
  m_pEncoderThread.reset();
}

// Sound trouble does not stop a recording, but a folder, file or encoder failure does. Sides are
// rounded down to even and then raised to the minimum, so a 641 × 3 image is recorded as 640 × 4.
bool CRecording::Record(const std::string& folder, cv::Size frameSize, std::time_t now, std::string* error) {
  if (m_bRecording) {
    if (error != nullptr) *error = "A recording is already running.";
    return false;
  }
  // A thread of an earlier recording has ended (Stop joins it); make sure before the ring is
  // cleared under it.
  m_pEncoderThread.reset();
  EndSoundDevice();
  m_nRecordSeconds = 0;
  m_ring.Clear();

  // The folder again when it has gone, then a name no file has.
  const auto refuse = [&](const std::string& where, const std::string& reason) {
    if (error != nullptr) *error = "The recording cannot be written to \"" + where + "\": " + reason + ".";
    LogLine("recording not started: %s: %s\n", where.c_str(), reason.c_str());
    return false;
  };
  if (folder.empty() || folder[0] != '/') return refuse(folder, "it is not an absolute local folder");
  std::string reason;
  if (!MakeOutputFolder(folder, &reason)) return refuse(folder, reason);
  const RecordFormat format = m_format;
  UniqueFile file = CreateUniqueFile(folder, TimeStem(now), RecordFormatExtension(format));
  if (file.fd < 0) return refuse(PathInFolder(folder, RecordingFileName(TimeStem(now), format)), file.error);
  // The descriptor serves only to claim the name and to note the file's identity; the encoder gets
  // the path. It has to write into this same file: one that put a new file in its place would
  // change the inode, and FileStillThere would report the recording as lost.
  struct stat info {};
  ::fstat(file.fd, &info);
  ::close(file.fd);
  m_strFolder = folder;
  m_strRecordName = file.name;
  m_strRecordPath = file.path;
  m_fileDevice = info.st_dev;
  m_fileInode = info.st_ino;
  StatOf(folder, m_folderDevice, m_folderInode);

  // The sound device first: without a microphone the file has no sound stream.
  m_pAudioDevice = m_parts.makeSoundDevice();
  m_bHasSound = false;
  {
    // The problem of the recording before must go, since OnSoundInputFull reports a failure only
    // while this text is empty.
    std::lock_guard<std::mutex> lock(m_problemMutex);
    m_strSoundProblem.clear();
  }
  if (m_pAudioDevice) {
    m_pAudioDevice->SetInputNotify(this);
    m_bHasSound = m_pAudioDevice->OpenInput(m_parts.soundDevice.c_str());
    if (!m_bHasSound) NoteSoundProblem("the sound device cannot be opened");
  } else {
    std::lock_guard<std::mutex> lock(m_problemMutex);
    m_strSoundProblem = "there is no sound device";
  }

  // Encoders take even picture sizes; tiny ones are recorded at 4 × 4.
  EncoderParams params = MakeEncoderParams(std::max(kMinimumPictureSide, frameSize.width & ~1),
                                           std::max(kMinimumPictureSide, frameSize.height & ~1), format);
  if (!m_bHasSound) params.nChannels = 0;
  std::unique_ptr<IMediaEncoder> encoder;
  CreateTarvexDLLInstance(&encoder);
  reason = "no encoder";
  bool opened = false;
  if (encoder) {
    // Start runs only when Open has succeeded.
    opened = encoder->Open(&params, m_strRecordPath.c_str()) != 0 && encoder->Start(&params) != 0;
    if (!opened) {
      // The reason is read before Close and the reset, while the encoder still exists.
      reason = encoder->GetLastError();
      encoder->Close();
      encoder.reset();
    }
  }
  if (!opened) {
    // The device was opened before the encoder, so a refusal has to release it as well as the
    // claimed name.
    EndSoundDevice();
    ::unlink(m_strRecordPath.c_str());  // the name claimed above
    return refuse(m_strRecordPath, reason);
  }

  // Capture begins only once the encoder has accepted the file, so a refusal never has a running
  // capture to end. The header is already written by now, so a failed start is noted and the
  // recording goes on.
  if (m_bHasSound && !m_pAudioDevice->StartInput()) NoteSoundProblem("the sound capture does not start");
  EncoderThreadParts threadParts;
  threadParts.paceEvent = m_parts.paceEvent;
  threadParts.output = m_parts.output;
  threadParts.ring = &m_ring;
  threadParts.events = m_parts.events;
  threadParts.verboseLog = m_parts.verboseLog;
  m_pEncoderThread = std::make_unique<CEncoderThread>(threadParts, params, std::move(encoder));
  m_pEncoderThread->Start();
  m_bRecording = true;
  return true;
}

// Needs a device, as it asks m_pAudioDevice for the reason. The mutex is held only to store the
// text, not while logging.
void CRecording::NoteSoundProblem(const char* fallback) {
  std::string problem = m_pAudioDevice->GetProblem();
  if (problem.empty()) problem = fallback;
  LogLine("no sound for the recording: %s\n", problem.c_str());
  std::lock_guard<std::mutex> lock(m_problemMutex);
  m_strSoundProblem = std::move(problem);
}

std::string CRecording::GetSoundProblem() const {
  std::lock_guard<std::mutex> lock(m_problemMutex);
  return m_strSoundProblem;
}

// Comparing identities and not just names also catches another file put under the same path. The
// folder is looked at only to choose the wording, and why stays untouched when the file is there.
bool CRecording::FileStillThere(std::string& why) const {
  dev_t device = 0;
  ino_t inode = 0;
  if (StatOf(m_strRecordPath, device, inode) && device == m_fileDevice && inode == m_fileInode) return true;
  dev_t folderDevice = 0;
  ino_t folderInode = 0;
  const bool sameFolder = StatOf(m_strFolder, folderDevice, folderInode) && folderDevice == m_folderDevice &&
                          folderInode == m_folderInode;
  why = "The recording \"" + m_strRecordName + "\" is lost: " +
        (sameFolder ? std::string("its file was removed") : "its folder \"" + m_strFolder + "\" was removed") +
        " while it was being recorded.";
  return false;
}

RecordingResult CRecording::Stop() {
  if (!m_bRecording) return {};
  m_bRecording = false;
  RecordingResult result;
  result.name = m_strRecordName;
  result.path = m_strRecordPath;
  result.seconds = m_nRecordSeconds;
  result.duration = ClockText(m_nRecordSeconds);
  // The ring's writer ends before its reader is asked to stop, so no sound arrives during the
  // shutdown and the dropped count below is final.
  EndSoundDevice();
  if (m_pEncoderThread) {
    m_pEncoderThread->RequestStop();
    m_pEncoderThread->Join();  // the file is closed and complete
    // Read after the join, so a failure while the last data was written counts too.
    result.failed = m_pEncoderThread->HasFailed();
  }
  if (m_ring.GetDroppedBytes() > 0) {
    LogLine("%llu bytes of sound were dropped: the ring was full\n",
            static_cast<unsigned long long>(m_ring.GetDroppedBytes()));
  }
  if (!FileStillThere(result.message)) {
    result.lost = true;
    LogLine("%s\n", result.message.c_str());
  }
  return result;
}

std::string CRecording::OnClockTick() {
  ++m_nRecordSeconds;
  return ClockText(m_nRecordSeconds);
}

std::string CRecording::GetClockText() const { return ClockText(m_nRecordSeconds); }

void CRecording::OnSoundInputFull() {
  // The device lives from before its capture starts until after the capture has stopped.
  ISoundDevice& device = *m_pAudioDevice;
  if (device.ReadInput(&m_audioBlock) && m_audioBlock.GetByteSize() > 0) {
    const size_t length = m_audioBlock.GetByteSize();
    // What the ring does not take is logged and not offered again.
    const size_t stored = m_ring.Write(m_audioBlock.GetData(), length);
    if (stored < length) LogLine("sound ring full: %zu bytes dropped\n", length - stored);
  }
  // A device failing mid-recording: its reason, once.
  std::string problem;
  {
    std::lock_guard<std::mutex> lock(m_problemMutex);
    // A problem noted earlier, even one from Record, ends the call here, so the owner hears of one
    // failure at most per recording.
    if (!m_strSoundProblem.empty()) return;
    problem = device.GetProblem();
    if (problem.empty()) return;
    m_strSoundProblem = problem;
  }
  // The mutex is free again here, so a handler can call GetSoundProblem, which locks it, without a
  // deadlock.
  if (m_parts.events != nullptr) m_parts.events->OnSoundProblem(std::move(problem));
}

// Does nothing without a device, so Record and Stop can call it in any state. The pointer is
// cleared last because the capture thread reads through it.
void CRecording::EndSoundDevice() {
  if (!m_pAudioDevice) return;
  m_pAudioDevice->PauseInput();
  m_pAudioDevice->OpenInput(nullptr);
  m_pAudioDevice.reset();
}

}  // namespace vidorra
