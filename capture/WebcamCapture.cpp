/*
 * Holds one capture source at a time and turns its reads into a picture that stays available when
 * a read brings nothing. Opening by index lists the sources afresh, creates the chosen one and
 * passes it to the other Open, which takes ownership only once the source has opened. GrabFrame
 * then reads into one reused image and passes on the loss of the source. The free functions list
 * the sources anew on each call, so an index holds only while that list is unchanged.
 */
#include "capture/WebcamCapture.h"

#include "capture/CaptureSource.h"

namespace vidorra {

namespace {

// How long GrabFrame waits for a frame once the camera has started (the first grab after
// Open waits kCameraStartupWait).
constexpr std::chrono::milliseconds kFrameTimeout(1000);

}  // namespace

CWebcamCapture::CWebcamCapture() = default;

CWebcamCapture::~CWebcamCapture() { Close(); }

bool CWebcamCapture::Open(int deviceIndex, const CV4l2Context& v4l2) {
  Close();
  // Survives only the two early returns below; the other Open clears it through Close and sets its
  // own reason.
  m_strOpenProblem = "the camera is no longer there";
  if (deviceIndex < 0) return false;
  const std::vector<SCaptureSourceInfo> sources = EnumerateCaptureSources(v4l2);
  if (size_t(deviceIndex) >= sources.size()) return false;
  return Open(CreateCaptureSource(sources[size_t(deviceIndex)], v4l2));
}

bool CWebcamCapture::Open(std::unique_ptr<ICaptureSource> source) {
  Close();
  // The size must be set before the source opens, since the source chooses its capture size there.
  if (source) source->SetRequestedSize(m_requestedSize);
  if (!source || !source->Open()) {
    if (source) m_strOpenProblem = source->OpenProblem();
    if (m_strOpenProblem.empty()) m_strOpenProblem = "the camera cannot be opened";
    return false;
  }
  m_pSource = std::move(source);
  m_bFirstGrab = true;
  return true;
}

const cv::Mat* CWebcamCapture::GrabFrame() {
  if (!m_pSource) return nullptr;
  const cv::Size size = m_pSource->GetFrameSize();
  if (size.empty()) return nullptr;
  if (m_frameImage.size() != size || m_frameImage.type() != CV_8UC3) {
    m_frameImage.create(size, CV_8UC3);
    // A newly created image has undefined pixels, so it must not be handed out until a read fills
    // it.
    m_bHasFrame = false;
  }
  const std::chrono::milliseconds timeout = m_bFirstGrab ? kCameraStartupWait : kFrameTimeout;
  // Cleared even if the read fails: a silent camera costs 5000 ms once, then 1000 ms per grab.
  m_bFirstGrab = false;
  // A source writes the whole image or nothing, so on failure the image still holds the
  // last frame, which is handed out again.
  if (m_pSource->ReadFrame(m_frameImage, timeout)) m_bHasFrame = true;
  // The first reason is kept until Close, so the callback runs once per opened source.
  if (m_strLostReason.empty()) {
    m_strLostReason = m_pSource->LostReason();
    if (!m_strLostReason.empty() && m_onLost) m_onLost(m_strLostReason);
  }
  return m_bHasFrame ? &m_frameImage : nullptr;
}

std::vector<cv::Size> CWebcamCapture::GetOfferedSizes() const {
  return m_pSource ? m_pSource->GetOfferedSizes() : std::vector<cv::Size>{};
}

void CWebcamCapture::Close() {
  // The requested size and the lost callback are kept, so they apply to the next source too.
  m_pSource.reset();
  m_frameImage.release();
  m_bHasFrame = false;
  m_bFirstGrab = false;
  m_strLostReason.clear();
  m_strOpenProblem.clear();
}

int CWebcamCapture::GetWidth() const { return m_pSource ? m_pSource->GetFrameSize().width : 0; }

int CWebcamCapture::GetHeight() const { return m_pSource ? m_pSource->GetFrameSize().height : 0; }

int CountWebcams(const CV4l2Context& v4l2) { return int(EnumerateCaptureSources(v4l2).size()); }

bool GetWebcamName(int deviceIndex, std::string& name, const CV4l2Context& v4l2) {
  if (deviceIndex < 0) return false;
  const std::vector<SCaptureSourceInfo> sources = EnumerateCaptureSources(v4l2);
  if (size_t(deviceIndex) >= sources.size()) return false;
  name = sources[size_t(deviceIndex)].strName;
  return true;
}

namespace {

std::string IdentityOf(const SCaptureSourceInfo& source) {
  // Without an identity, a source at /dev/video0 becomes "path:/dev/video0".
  return source.strIdentity.empty() ? "path:" + source.strPath : source.strIdentity;
}

}  // namespace

std::string GetWebcamIdentity(int deviceIndex, const CV4l2Context& v4l2) {
  const std::vector<SCaptureSourceInfo> sources = EnumerateCaptureSources(v4l2);
  if (deviceIndex < 0 || size_t(deviceIndex) >= sources.size()) return {};
  return IdentityOf(sources[size_t(deviceIndex)]);
}

int FindWebcamByIdentity(const std::string& identity, const CV4l2Context& v4l2) {
  if (identity.empty()) return -1;
  const std::vector<SCaptureSourceInfo> sources = EnumerateCaptureSources(v4l2);
  for (size_t i = 0; i < sources.size(); ++i) {
    // If two sources share an identity, the lower index wins.
    if (IdentityOf(sources[i]) == identity) return int(i);
  }
  return -1;
}

}  // namespace vidorra
