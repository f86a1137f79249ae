#include "studio/Studio.h"

#include <opencv2/core/utility.hpp>

#include "capture/V4l2Source.h"
#include "capture/CaptureSource.h"
#include "diag/Log.h"
#include "diag/StartupTimeline.h"
#include "diag/ThreadName.h"
#include "effects/manager/EffectManager.h"
#include "effects/manager/FaceFinder.h"
#include "effects/manager/FaceTracker.h"
#include "pipeline/FrameThread.h"
#include "settings/Settings.h"
#include "settings/StudioChoices.h"
#include "studio/CameraSwitcher.h"
#include "studio/SharedCamera.h"
#include "studio/StudioClock.h"
#include "studio/StudioEvents.h"

namespace vidorra {

namespace {

RecordingParts MakeRecordingParts(CAutoResetEvent& pace, CLockedImage& output, CStudio& studio,
                                  const SoundDeviceFactory& makeSoundDevice, bool verboseLog) {
  RecordingParts parts;
  parts.paceEvent = &pace;
  parts.output = &output;
  parts.events = &studio;
  parts.makeSoundDevice = makeSoundDevice;
  parts.verboseLog = verboseLog;
  return parts;
}

}  // namespace

CStudio::CStudio(StudioOptions options, IStudioEvents& events)
    : m_options(std::move(options)),
      m_events(events),
      m_v4l2(m_options.v4l2Calls != nullptr ? *m_options.v4l2Calls : SystemV4l2Calls()),
      m_recording(MakeRecordingParts(m_paceEvent, m_output, *this, m_options.makeSoundDevice,
                                     !m_options.exeDir.empty() && ReadVerboseLog(m_options.exeDir))) {
  m_output.Reset(cv::Size(kStudioDefaultWidth, kStudioDefaultHeight));
}

CStudio::~CStudio() { Shutdown(std::chrono::milliseconds::max()); }

void CStudio::Start() {
  if (m_pFrameThread || m_bShutDown) return;
  // OpenCV runs its calls on the calling thread. The studio's own threads (frame, faces,
  // thumbnails, encoder) already share the cores; the pool's workers split each short call
  // (a 480 x 360 resize, a layer of the face network) and then spun waiting for more, which
  // cost about two points of a core while previewing and sped up nothing that is waited for.
  cv::setNumThreads(0);
  const std::string cascade = m_options.cascadePath.empty() ? std::string(kFaceCascadeName) : m_options.cascadePath;
  m_pEffectManager = std::make_unique<CEffectManager>(kWorkingWidth, kWorkingHeight, cascade,
                                                      EffectContext{&m_clock, this});
  m_pEffectManager->SetPaintMode(false);
  NoteStartupStep("effect manager made");
  // The face finder of the settings (the neural one by default); without its model file the
  // classic finder, said in one log line.
  FaceFinderKind finder = m_options.faceFinder;
  if (!m_options.exeDir.empty() && m_options.faceFinder == kDefaultFaceFinder) {
    ParseFaceFinder(ReadFaceFinder(m_options.exeDir), finder);
  }
  m_finderLoader = std::thread([manager = m_pEffectManager.get(), finder, background = m_options.detectFacesInBackground] {
    SetThreadName("vidorra-finder");
    std::string note;
    manager->UseFaceFinder(finder, &note);
    if (!note.empty()) LogLine("%s\n", note.c_str());
    // The live loop never waits for a face detection; the offline renderer keeps it in the pass.
    if (background) manager->DetectFacesInBackground();
    NoteStartupStep("face finder loaded");
  });

  m_pSwitcher = std::make_unique<CCameraSwitcher>(m_cameraSlot, m_output, m_events, m_v4l2,
                                                 m_options.makeCameraSource);
  // The settings window's choices that the engine applies: camera size, format, microphone.
  const SStudioChoices choices = ReadStudioChoices(m_options.exeDir);
  m_pSwitcher->SetRequestedSize(cv::Size(choices.cameraSize.width, choices.cameraSize.height));
  SetRecordFormat(RecordFormatFromName(choices.recordFormat));
  SetMicrophone(choices.microphone);
  FrameThreadParts parts;
  parts.frameEvent = &m_frameEvent;
  parts.camera = &m_cameraSlot;
  parts.manager = m_pEffectManager.get();
  parts.preview = m_options.preview;
  parts.output = &m_output;
  m_pFrameThread = std::make_unique<CFrameThread>(parts);
  m_pFrameThread->Start();
  m_bThreadsDone = false;

  // Made before the clock, whose ticks ask it whether the picture is taken.
  m_pShared = std::make_unique<CSharedCamera>(m_options.exeDir, m_output, m_events, m_v4l2);

  m_pClock = std::make_unique<CStudioClock>([this](uint64_t tick) { return OnTick(tick); });
  m_pClock->Start();
  NoteStartupStep("frame thread, clock and shared camera made");
}

void CStudio::StartSharing() {
  if (!m_pShared || m_bShutDown) return;
  m_pShared->Start();
  m_events.OnSharingChanged(m_pShared->IsSharing(), {});
}

bool CStudio::Shutdown(std::chrono::milliseconds wait) {
  if (m_bShutDown) return m_bThreadsDone;
  m_bShutDown = true;
  if (m_finderLoader.joinable()) m_finderLoader.join();
  {
    std::lock_guard<std::mutex> lock(m_recordingMutex);
    m_recording.Stop();  // closes the file
  }
  if (m_pShared) m_pShared->Shutdown();
  if (m_pClock) m_pClock->Stop();
  if (!m_pFrameThread) return m_bThreadsDone = true;
  m_pFrameThread->RequestStop();  // sets the stop flag and the frame event
  const auto deadline = std::chrono::steady_clock::now() +
                        std::min(wait, std::chrono::milliseconds(std::chrono::hours(24)));
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  // A thread that is still busy after the wait is left behind (AreThreadsDone says so).
  const bool cameraDone = m_pSwitcher->Stop(std::max(left(), std::chrono::milliseconds(0)));
  const bool frameDone = m_pFrameThread->WaitDone(std::max(left(), std::chrono::milliseconds(0)));
  m_bThreadsDone = cameraDone && frameDone;
  if (!m_bThreadsDone) LogLine("shutdown: the %s thread is still busy\n", frameDone ? "camera" : "frame");
  return m_bThreadsDone;
}

bool CStudio::AreThreadsDone() const { return m_bThreadsDone; }

// ---- Cameras ----

std::vector<SWebcamEntry> CStudio::ListCameras() const { return BuildWebcamList(m_v4l2); }

std::vector<std::string> CStudio::DescribeInaccessibleCameras() const { return DescribeInaccessibleV4l2Nodes(m_v4l2); }

void CStudio::OpenCamera(int deviceIndex, const std::string& fallbackIdentity) {
  if (m_pSwitcher && !m_bShutDown) m_pSwitcher->Open(deviceIndex, fallbackIdentity);
}

bool CStudio::IsOpeningCamera() const { return m_pSwitcher && m_pSwitcher->IsBusy(); }

int CStudio::GetCurrentCamera() const { return m_pSwitcher ? m_pSwitcher->GetCurrent() : -1; }

std::string CStudio::GetCurrentCameraIdentity() const {
  return m_pSwitcher ? m_pSwitcher->GetCurrentIdentity() : std::string();
}

cv::Size CStudio::GetFrameSize() const {
  const cv::Size size = m_pSwitcher ? m_pSwitcher->GetFrameSize() : cv::Size();
  return size.empty() ? cv::Size(kStudioDefaultWidth, kStudioDefaultHeight) : size;
}

bool CStudio::CopyCameraPicture(cv::Mat& out) const {
  return m_pFrameThread != nullptr && m_pFrameThread->CopyCameraPicture(out);
}

uint64_t CStudio::GetFramePassCount() const { return m_pFrameThread ? m_pFrameThread->GetPassCount() : 0; }

// ---- Recording ----

std::vector<cv::Size> CStudio::GetCameraSizes() const {
  return m_pSwitcher ? m_pSwitcher->GetOfferedSizes() : std::vector<cv::Size>{};
}

void CStudio::SetCameraSize(cv::Size size) {
  if (!m_pSwitcher || m_bShutDown) return;
  m_pSwitcher->SetRequestedSize(size);
  const std::vector<cv::Size> offered = m_pSwitcher->GetOfferedSizes();
  const int current = m_pSwitcher->GetCurrent();
  // No choice means 640 × 480 where the camera offers it.
  const cv::Size wanted = size.empty() ? cv::Size(kPreferredCaptureWidth, kPreferredCaptureHeight) : size;
  const bool offers = std::find(offered.begin(), offered.end(), wanted) != offered.end();
  if (current >= 0 && offers && wanted != m_pSwitcher->GetFrameSize()) {
    m_pSwitcher->Open(current, m_pSwitcher->GetCurrentIdentity());
  }
}

void CStudio::SetRecordFormat(RecordFormat format) {
  std::lock_guard<std::mutex> lock(m_recordingMutex);
  m_recording.SetFormat(format);
}

void CStudio::SetMicrophone(const std::string& device) {
  std::lock_guard<std::mutex> lock(m_recordingMutex);
  m_recording.SetSoundDevice(device);
}

bool CStudio::Record(const std::string& folder, std::time_t now, std::string* error) {
  std::lock_guard<std::mutex> lock(m_recordingMutex);
  if (m_bShutDown) return false;
  if (!m_recording.Record(folder, m_output.GetSize(), now, error)) return false;
  m_bRecording = true;
  m_nRecordStartTick = m_nTick.load();
  m_nSecondsCounted = 0;
  return true;
}

RecordingResult CStudio::StopRecording() {
  std::lock_guard<std::mutex> lock(m_recordingMutex);
  m_bRecording = false;
  return m_recording.Stop();
}

bool CStudio::IsRecording() const {
  std::lock_guard<std::mutex> lock(m_recordingMutex);
  return m_recording.IsRecording();
}

std::string CStudio::GetRecordingClockText() const {
  std::lock_guard<std::mutex> lock(m_recordingMutex);
  return m_recording.GetClockText();
}

std::string CStudio::GetSoundProblem() const {
  std::lock_guard<std::mutex> lock(m_recordingMutex);
  return m_recording.GetSoundProblem();
}

// ---- The clock ----

uint64_t CStudio::OnTick(uint64_t tick) {
  m_nTick.store(tick);
  m_paceEvent.Set();
  // A frame on every tick that enters a new 50 ms slot, also when a late tick skipped the one
  // that would have begun it.
  const uint64_t slot = (tick + 1) / kFrameTickEvery;
  if (slot != m_nFrameSlot) {
    m_nFrameSlot = slot;
    // Frame work only for someone: the preview, the recording, or another program.
    if (m_bPreviewShown || m_bRecording || (m_pShared && m_pShared->IsInUse())) m_frameEvent.Set();
  }
  ServeRecording(tick);
  // The encoder's pace needs every tick; otherwise the clock sleeps to the next slot's tick.
  if (m_bRecording) return tick + 1;
  return (slot + 1) * kFrameTickEvery - 1;
}

void CStudio::ServeRecording(uint64_t tick) {
  // Never wait for the owner: Record and Stop hold the lock while they open or close a file.
  std::unique_lock<std::mutex> lock(m_recordingMutex, std::try_to_lock);
  if (!lock.owns_lock() || !m_recording.IsRecording()) return;
  const long long seconds = static_cast<long long>((tick - m_nRecordStartTick) / (1000 / CStudioClock::kTickMs));
  while (m_nSecondsCounted < seconds) {
    m_recording.OnClockTick();
    ++m_nSecondsCounted;
  }
}

// ---- News ----

void CStudio::OnEffectFinished(std::string effectName) { m_events.OnEffectFinished(std::move(effectName)); }

void CStudio::OnEffectSelectionChanged() { m_events.OnEffectSelectionChanged(); }

void CStudio::OnRecordingFailed(std::string reason) { m_events.OnRecordingFailed(std::move(reason)); }

void CStudio::OnPicturesRepeated() { m_events.OnPicturesRepeated(); }

void CStudio::OnSoundProblem(std::string problem) { m_events.OnSoundProblem(std::move(problem)); }

}  // namespace vidorra
