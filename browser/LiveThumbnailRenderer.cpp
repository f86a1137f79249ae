#include "browser/LiveThumbnailRenderer.h"

#include <opencv2/imgproc.hpp>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "effects/Effect.h"
#include "effects/EffectFile.h"
#include "effects/FaceEffect.h"
#include "effects/manager/EffectLoader.h"
#include "effects/manager/EffectManager.h"
#include "effects/manager/FaceTracker.h"

namespace vidorra {
namespace {

// Package types whose overlay follows the face, and those whose overlay is placed in pixels.
bool IsFacePackage(int32_t type) { return type == 0 || type == 3 || type == 4; }
bool IsPlacedOverlay(int32_t type) { return type == 1 || type == 6; }
constexpr int32_t kDistortionPackage = 2;
constexpr int32_t kScenePackage = 6;
constexpr int32_t kDistortionQuads = 0;
constexpr int32_t kCoordAbsolute = 0;

// Face search: while no face is known, one detection every this many refreshes (every two
// seconds at five refreshes a second); while one is known, tracking steps in between and a
// fresh detection every kRedetectRefreshes (five seconds).
constexpr int kRetryRefreshes = 10;
constexpr int kRedetectRefreshes = 25;

// Play-once animations up to this length play again and again in their thumbnail.
constexpr int64_t kMaxLoopMs = 60 * 60 * 1000;

// The close view of a face is this many face widths wide (a lion's mane or a mask of anchor
// mode 8 reaches about a face width beyond each side).
constexpr double kFaceViewWidths = 3.2;

// The renderer thread's nice value: above the frame and encoder threads' 0, so that the
// thumbnails take only time they would not have used.
constexpr int kLowPriorityNice = 10;

int32_t Scaled(int32_t value, double factor) {
  const double scaled = std::round(static_cast<double>(value) * factor);
  return static_cast<int32_t>(std::clamp(scaled, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

}  // namespace

namespace {

// The clock a cell's effect reads: the renderer's clock, turned back to the start of a
// play-once animation whenever its whole length has passed, so the show plays again and again
// without the effect ever finishing. Renderer thread only (the origin is set on first use).
class CLoopingClock final : public IMillisecondClock {
 public:
  explicit CLoopingClock(const IMillisecondClock& clock) : m_clock(clock) {}
  // The length to loop over; 0 leaves the clock as it is.
  void SetPeriod(uint32_t periodMs) {
    m_nPeriodMs = periodMs;
    m_bStarted = false;
  }
  uint32_t NowMs() const override {
    const uint32_t now = m_clock.NowMs();
    if (m_nPeriodMs == 0) return now;
    if (!m_bStarted) {
      m_bStarted = true;
      m_nOriginMs = now;
    }
    return m_nOriginMs + (now - m_nOriginMs) % m_nPeriodMs;
  }

 private:
  const IMillisecondClock& m_clock;
  uint32_t m_nPeriodMs = 0;
  mutable bool m_bStarted = false;
  mutable uint32_t m_nOriginMs = 0;
};

}  // namespace

// One cell: its package's effect at the picture size (its working size). Renderer thread only.
class CLiveThumbnailRenderer::CCell {
 public:
  CCell(std::string path, cv::Size work, const IMillisecondClock& clock)
      : m_strPath(std::move(path)), m_work(work), m_clock(clock), m_context{&m_clock, nullptr} {
    Build();
  }

  bool IsFace() const { return m_bFace; }
  // Whether the last refresh handed over a drawn picture (not the fixed thumbnail).
  bool ShownLive() const { return m_bShownLive; }
  void SetShownLive(bool live) { m_bShownLive = live; }

  // Draws the effect onto frame (the picture size); false when this cell shows its fixed
  // thumbnail instead. face: the face in that picture, empty when none is known.
  bool Draw(cv::Mat& frame, const cv::Rect& face) {
    if (m_pEffect && !m_pEffect->IsAlive()) Build();  // ended after all: it starts again
    if (!m_pEffect) return false;
    if (m_bFace) {
      if (face.empty()) return false;
      static_cast<CFaceEffect&>(*m_pEffect).SetFaceRect(face.x, face.y, face.width, face.height);
    }
    return m_pEffect->Apply(frame, false);
  }
  // After OpenCV refused this cell's drawing: it keeps its fixed thumbnail from now on.
  void Disable() { m_pEffect.reset(); }

 private:
  void Build() {
    m_pEffect.reset();
    CEffectFile file;
    if (!file.Open(m_strPath.c_str(), true, nullptr)) return;
    const EffectDescriptor* descriptor = file.LoadDescriptor();
    if (descriptor == nullptr) return;
    m_pEffect = BuildForWorkingSize(*descriptor, m_work);
    if (!m_pEffect) return;
    int64_t lengthMs = 0;
    for (int32_t duration : descriptor->aFrameDurations) lengthMs += std::max(duration, 0);
    const bool loops = descriptor->bPlayOnce != 0 && lengthMs > 0 && lengthMs <= kMaxLoopMs;
    m_clock.SetPeriod(loops ? static_cast<uint32_t>(lengthMs) : 0);
    m_pEffect->SetName(m_strPath);
    m_pEffect->SetContext(m_context);
    m_bFace = m_pEffect->GetType() == kEffectTypeFace && dynamic_cast<CFaceEffect*>(m_pEffect.get()) != nullptr;
  }

  const std::string m_strPath;
  const cv::Size m_work;
  CLoopingClock m_clock;
  const EffectContext m_context;  // m_clock, no news
  std::unique_ptr<CEffect> m_pEffect;
  bool m_bFace = false;
  bool m_bShownLive = false;
};

// The face shared by the cells of a page. Faces are searched at one and a half times the render
// size, where the cascade still finds a face that fills a tenth of the picture's width, and
// followed at the render size. Renderer thread only.
struct CLiveThumbnailRenderer::FaceState {
  explicit FaceState(cv::Size render)
      : searchSize(render.width * 3 / 2, render.height * 3 / 2),
        detector(searchSize.width, searchSize.height),
        tracker(render.width, render.height) {}
  const cv::Size searchSize;
  CFaceTracker detector;  // the cascade; no tracking
  CFaceTracker tracker;   // the hue histogram and the tracking at the render size
  cv::Mat search;         // the camera picture at searchSize
  bool cascadeTried = false;
  bool cascadeLoaded = false;
  bool known = false;
  int sinceDetection = kRedetectRefreshes;  // the first refresh detects
};

CLiveThumbnailRenderer::CLiveThumbnailRenderer(PictureSource source, LiveThumbnailOptions options,
                                               ReadyCallback ready)
    : m_source(std::move(source)),
      m_ready(std::move(ready)),
      m_options(std::move(options)),
      m_thread([this] { Run(); }) {}

CLiveThumbnailRenderer::~CLiveThumbnailRenderer() {
  {
    std::lock_guard lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

uint64_t CLiveThumbnailRenderer::SetCells(std::vector<std::string> packagePaths, cv::Size pictureSize) {
  uint64_t page = 0;
  {
    std::lock_guard lock(m_mutex);
    m_requestedPaths = std::move(packagePaths);
    m_pictureSize = pictureSize;
    page = ++m_nPage;
    m_outbox.clear();
  }
  m_wake.notify_all();
  return page;
}

void CLiveThumbnailRenderer::SetPaused(LiveThumbnailPause reason, bool paused) {
  {
    std::lock_guard lock(m_mutex);
    const unsigned bit = static_cast<unsigned>(reason);
    m_nPauseReasons = paused ? (m_nPauseReasons | bit) : (m_nPauseReasons & ~bit);
  }
  m_wake.notify_all();
}

bool CLiveThumbnailRenderer::IsPaused() const {
  std::lock_guard lock(m_mutex);
  return m_nPauseReasons != 0;
}

std::vector<LiveThumbnail> CLiveThumbnailRenderer::TakeThumbnails() {
  std::lock_guard lock(m_mutex);
  return std::exchange(m_outbox, {});
}

uint64_t CLiveThumbnailRenderer::RefreshCount() const {
  std::lock_guard lock(m_mutex);
  return m_nRefreshes;
}

bool CLiveThumbnailRenderer::WaitForRefreshAfter(uint64_t count, int timeoutMs) const {
  std::unique_lock lock(m_mutex);
  return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_nRefreshes > count; });
}

std::unique_ptr<CEffect> CLiveThumbnailRenderer::BuildForWorkingSize(const EffectDescriptor& descriptor,
                                                                     cv::Size work, std::string* reason) {
  if (IsFacePackage(descriptor.nPackageType)) return BuildEffect(descriptor, work, reason);
  const double sx = static_cast<double>(work.width) / kWorkingWidth;
  const double sy = static_cast<double>(work.height) / kWorkingHeight;
  EffectDescriptor d = descriptor;
  const int32_t type = d.nPackageType;
  const bool absolute = d.nCoordMode == kCoordAbsolute;
  if (IsPlacedOverlay(type) && absolute) {
    // Sizes below one pixel stay as they are: the loader treats them on its own.
    if (d.nWidth > 0) d.nWidth = std::max(1, Scaled(d.nWidth, sx));
    if (d.nHeight > 0) d.nHeight = std::max(1, Scaled(d.nHeight, sy));
  }
  const bool pixelQuads = absolute && ((type == kDistortionPackage && d.nDistortion == kDistortionQuads) ||
                                       type == kScenePackage);
  if (pixelQuads) {
    for (EffectQuad& quad : d.aQuadsAbsolute) {
      for (QuadPoint& point : quad.p) {
        point.x = Scaled(point.x, sx);
        point.y = Scaled(point.y, sy);
      }
    }
  }
  std::unique_ptr<CEffect> effect = BuildEffect(d, work, reason);
  // The loader places overlays in the program's pixels (a random place too): scale the place.
  if (effect && IsPlacedOverlay(type)) {
    const cv::Point position = effect->GetPosition();
    effect->SetPosition(Scaled(position.x, sx), Scaled(position.y, sy));
  }
  return effect;
}

void CLiveThumbnailRenderer::Run() {
  pthread_setname_np(pthread_self(), "vidorra-thumbs");
  // Linux keeps a nice value per thread; raising it needs no privilege. A failure leaves the
  // thread at the normal priority.
  if (m_options.lowPriority) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowPriorityNice);

  uint64_t builtPage = 0;
  auto next = std::chrono::steady_clock::now();
  std::vector<LiveThumbnail> drawn;
  for (;;) {
    uint64_t page = 0;
    cv::Size pictureSize;
    std::vector<std::string> paths;
    bool draw = false;
    {
      std::unique_lock lock(m_mutex);
      // Until the next refresh is due (a new page is drawn at once), then while standing still.
      m_wake.wait_until(lock, next, [&] { return m_bStop || m_nPage != builtPage; });
      m_wake.wait(lock, [&] {
        return m_bStop || m_nPage != builtPage || (m_nPauseReasons == 0 && !m_requestedPaths.empty());
      });
      if (m_bStop) return;
      page = m_nPage;
      pictureSize = m_pictureSize;
      if (page != builtPage) paths = m_requestedPaths;
      draw = m_nPauseReasons == 0 && !m_requestedPaths.empty();
    }
    if (page != builtPage) {
      BuildCells(paths, pictureSize);
      builtPage = page;
    }
    if (!draw) continue;
    next = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.periodMs);
    drawn.clear();
    Refresh(drawn, page, pictureSize);
    {
      std::lock_guard lock(m_mutex);
      if (page == m_nPage) {
        for (LiveThumbnail& thumbnail : drawn) {
          auto same = std::find_if(m_outbox.begin(), m_outbox.end(),
                                   [&](const LiveThumbnail& t) { return t.cell == thumbnail.cell; });
          if (same != m_outbox.end()) *same = std::move(thumbnail);
          else m_outbox.push_back(std::move(thumbnail));
        }
      } else {
        drawn.clear();  // the page changed meanwhile: nobody shows these cells any more
      }
      ++m_nRefreshes;
    }
    m_wake.notify_all();
    if (!drawn.empty() && m_ready) m_ready();
  }
}

void CLiveThumbnailRenderer::BuildCells(const std::vector<std::string>& paths, cv::Size pictureSize) {
  m_cells.clear();
  if (pictureSize.width < 1 || pictureSize.height < 1) return;
  m_cells.reserve(paths.size());
  for (const std::string& path : paths) {
    m_cells.push_back(std::make_unique<CCell>(path, pictureSize, *m_options.clock));
  }
}

void CLiveThumbnailRenderer::Refresh(std::vector<LiveThumbnail>& drawn, uint64_t page, cv::Size pictureSize) {
  try {
    if (!m_source || !m_source(m_camera)) return;
  } catch (const std::exception&) {
    return;  // the source's failure is one missed refresh, not the end of the thread
  }
  if (m_camera.empty() || m_camera.type() != CV_8UC3 || pictureSize.width < 1 || pictureSize.height < 1) return;
  try {
    // Through the render size: from there a small picture is a sixteenth of the work it is
    // from the camera's picture, and the first step is a whole-number one, the fast kind.
    cv::resize(m_camera, m_look, m_options.renderSize, 0, 0, cv::INTER_AREA);
    const bool larger = pictureSize.width > m_look.cols || pictureSize.height > m_look.rows;
    cv::resize(larger ? m_camera : m_look, m_small, pictureSize, 0, 0, cv::INTER_AREA);
  } catch (const cv::Exception&) {
    return;
  }
  const bool faces = std::any_of(m_cells.begin(), m_cells.end(), [](const auto& cell) { return cell->IsFace(); });
  // Face effects are shown on a close view of the face, as the fixed thumbnails show them.
  cv::Rect faceInView;
  if (faces) {
    try {
      faceInView = ViewFace(FindFace(), pictureSize);
    } catch (const cv::Exception&) {
      faceInView = cv::Rect();
    }
  }
  for (size_t i = 0; i < m_cells.size(); ++i) {
    CCell& cell = *m_cells[i];
    LiveThumbnail thumbnail{page, static_cast<int>(i), cv::Mat()};
    try {
      // A fresh picture each time: it leaves with the thumbnail.
      (cell.IsFace() ? m_faceView : m_small).copyTo(thumbnail.picture);
      if (!cell.Draw(thumbnail.picture, faceInView)) thumbnail.picture.release();
    } catch (const cv::Exception&) {
      cell.Disable();
      thumbnail.picture.release();
    }
    const bool live = !thumbnail.picture.empty();
    // The fixed thumbnail is asked for once, when a cell stops drawing.
    if (live || cell.ShownLive()) drawn.push_back(std::move(thumbnail));
    cell.SetShownLive(live);
  }
}

cv::Rect CLiveThumbnailRenderer::ViewFace(const cv::Rect& face, cv::Size pictureSize) {
  if (face.empty()) return {};
  const cv::Size look = m_options.renderSize;
  const cv::Rect2d view = FaceView(face, look);
  // The same part of the camera picture, drawn anew at the picture size (sharper than the
  // small picture enlarged).
  const double sx = static_cast<double>(m_camera.cols) / look.width;
  const double sy = static_cast<double>(m_camera.rows) / look.height;
  const cv::Rect part = cv::Rect(cvRound(view.x * sx), cvRound(view.y * sy), cvRound(view.width * sx),
                                 cvRound(view.height * sy)) &
                        cv::Rect(0, 0, m_camera.cols, m_camera.rows);
  if (part.empty()) return {};
  cv::resize(m_camera(part), m_faceView, pictureSize, 0, 0, cv::INTER_AREA);
  const double zx = pictureSize.width / view.width;
  const double zy = pictureSize.height / view.height;
  return {cvRound((face.x - view.x) * zx), cvRound((face.y - view.y) * zy), cvRound(face.width * zx),
          cvRound(face.height * zy)};
}

cv::Rect2d CLiveThumbnailRenderer::FaceView(const cv::Rect& face, cv::Size picture) {
  double width = face.width * kFaceViewWidths;
  double height = width * picture.height / picture.width;
  if (width > picture.width || height > picture.height) {
    width = picture.width;
    height = picture.height;
  }
  // Centred a little above the middle of the face: hats and ears reach higher than beards reach low.
  const double x = std::clamp(face.x + face.width / 2.0 - width / 2, 0.0, picture.width - width);
  const double y = std::clamp(face.y + face.height * 0.35 - height / 2, 0.0, picture.height - height);
  return {x, y, width, height};
}

cv::Rect CLiveThumbnailRenderer::FindFace() {
  if (!m_pFace) m_pFace = std::make_unique<FaceState>(m_options.renderSize);
  FaceState& state = *m_pFace;
  if (!state.cascadeTried) {
    state.cascadeTried = true;
    state.cascadeLoaded = !m_options.cascadePath.empty() && state.detector.LoadCascade(m_options.cascadePath);
  }
  if (!state.cascadeLoaded) return {};
  try {
    if (state.sinceDetection >= (state.known ? kRedetectRefreshes : kRetryRefreshes)) {
      state.sinceDetection = 0;
      cv::resize(m_camera, state.search, state.searchSize, 0, 0, cv::INTER_AREA);
      const cv::Rect found = state.detector.FindFace(state.search);
      const double sx = static_cast<double>(m_look.cols) / state.searchSize.width;
      const double sy = static_cast<double>(m_look.rows) / state.searchSize.height;
      const cv::Rect face = cv::Rect(cvRound(found.x * sx), cvRound(found.y * sy), cvRound(found.width * sx),
                                     cvRound(found.height * sy)) &
                            cv::Rect(0, 0, m_look.cols, m_look.rows);
      state.known = !face.empty() && state.tracker.CaptureHistogram(m_look, face);
      if (state.known) state.tracker.SetFaceRect(face);
    } else {
      ++state.sinceDetection;
      if (state.known && !state.tracker.TrackFace(m_look)) state.known = false;
    }
  } catch (const cv::Exception&) {
    state.known = false;
  }
  return state.known ? state.tracker.FaceRect() : cv::Rect();
}

}  // namespace vidorra
