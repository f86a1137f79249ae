#pragma once
// CLiveThumbnailRenderer: the live thumbnails of the effect browser, without Qt. A thread of
// its own ("vidorra-thumbs", at a lower priority than the frame and encoder threads) takes the
// current camera picture about five times a second, scales it once to a small working size,
// draws each cell's effect on its own copy and hands the pictures over at thumbnail size.
//
// Each cell owns its effect, built from the package by the loader the effect manager uses,
// with the overlay sizes, positions and pixel quads the package gives for the 480 × 360
// working picture scaled to the small one. The live effect stack is never touched. A play-once
// animation plays again and again. A cell that cannot draw (a package that builds nothing, a
// face effect while no face is known) hands over an empty picture: its fixed thumbnail shows.
//
// Face effects are shown on a close view around the face, as the fixed thumbnails show them,
// drawn from the camera picture at the small size. They share one face: searched at one and a
// half times the small size (every five seconds, every two while none is in view) and followed
// at the small size in between, so a page of ten accessories costs one face search, not ten.
//
// Threads: SetCells, SetPaused, TakeThumbnails and the counters may be called from any thread
// (the window thread in the program); the picture source and the ready callback run on the
// renderer's thread. m_mutex guards the request (cells, page, pause reasons, stop) and the
// outbox; the cells' effects and buffers are the renderer thread's alone.

#include <opencv2/core.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "effects/EffectClock.h"

namespace vidorra {

class CEffect;
struct EffectDescriptor;

// Why the live thumbnails stand still. Each reason is set and cleared on its own; the
// thumbnails move only while none is set.
enum class LiveThumbnailPause : unsigned {
  kHidden = 1u << 0,     // the window is hidden or minimised
  kRecording = 1u << 1,  // a recording runs that must not lose pictures to the thumbnails
  kOff = 1u << 2,        // the user turned live thumbnails off
};

// One drawn thumbnail on its way to the window thread; the picture (B G R, the page's
// picture size) belongs to the receiver. An empty picture asks for the fixed thumbnail.
struct LiveThumbnail {
  uint64_t page = 0;  // the SetCells call the cell belongs to
  int cell = 0;
  cv::Mat picture;
};

struct LiveThumbnailOptions {
  // The size faces are searched (at one and a half times it) and followed at: a third of the
  // program's 480 × 360. The effects draw at the picture size SetCells gives, the size the
  // window shows: drawing larger and shrinking cost four times the work for the same pixels.
  cv::Size renderSize{160, 120};
  // Time from the start of one refresh to the start of the next.
  int periodMs = 200;
  // The face cascade (a bare name is looked up like the tracker's); empty: no face is
  // searched and face effects keep their fixed thumbnails.
  std::string cascadePath;
  // The clock of the animations (borrowed; must outlive the renderer).
  const IMillisecondClock* clock = &DefaultEffectClock();
  // Run the thread below the other threads' priority (tests may keep it equal).
  bool lowPriority = true;
};

class CLiveThumbnailRenderer {
 public:
  // Renderer thread: copies the current picture (CV_8UC3, any size) into the argument; false
  // when there is none.
  using PictureSource = std::function<bool(cv::Mat&)>;
  // Renderer thread, after each refresh that handed pictures over: TakeThumbnails has news.
  // Must return quickly (post a message, set a flag).
  using ReadyCallback = std::function<void()>;

  // Starts the thread, which waits for cells.
  CLiveThumbnailRenderer(PictureSource source, LiveThumbnailOptions options, ReadyCallback ready = {});
  // Stops the thread and waits for the refresh under way.
  ~CLiveThumbnailRenderer();
  CLiveThumbnailRenderer(const CLiveThumbnailRenderer&) = delete;
  CLiveThumbnailRenderer& operator=(const CLiveThumbnailRenderer&) = delete;

  // The packages to show, one per cell in cell order, and the size of the pictures to hand
  // over, which is also the working size the cells' effects are built for. Starts a new page
  // (its number is returned): pictures of earlier pages are dropped. An empty list stops
  // drawing until the next call.
  uint64_t SetCells(std::vector<std::string> packagePaths, cv::Size pictureSize);
  // Sets or clears one reason to stand still. A refresh under way is finished.
  void SetPaused(LiveThumbnailPause reason, bool paused);
  bool IsPaused() const;
  // The newest picture of each cell of the current page drawn since the last call.
  std::vector<LiveThumbnail> TakeThumbnails();
  // Refreshes run so far (tests and the benchmark).
  uint64_t RefreshCount() const;
  // Waits until more than `count` refreshes have run or timeoutMs passed; true in the first case.
  bool WaitForRefreshAfter(uint64_t count, int timeoutMs) const;

  // The effect a package describes, built for the working size work instead of the program's
  // 480 × 360: overlay sizes in pixels, positions (a random one too) and quads in pixels are
  // scaled by work / 480 × 360; face effects follow the face and are built as they are. Null,
  // with the reason, when the package builds nothing. Any thread.
  static std::unique_ptr<CEffect> BuildForWorkingSize(const EffectDescriptor& descriptor, cv::Size work,
                                                      std::string* reason = nullptr);
  // The part of a picture of that size that face effects are shown on: a few face widths
  // around the face, a little above its middle, of the picture's shape, inside the picture.
  static cv::Rect2d FaceView(const cv::Rect& face, cv::Size picture);

 private:
  class CCell;

  void Run();
  // Builds the cells of the page (renderer thread).
  void BuildCells(const std::vector<std::string>& paths, cv::Size pictureSize);
  // One refresh: the pictures for the cells into drawn (none when the source has no picture).
  void Refresh(std::vector<LiveThumbnail>& drawn, uint64_t page, cv::Size pictureSize);
  // The face rectangle at the render size for this refresh; empty when none is known.
  cv::Rect FindFace();
  // Draws the close view of face (at the render size) into m_faceView at the picture size and
  // returns the face in it; empty for none.
  cv::Rect ViewFace(const cv::Rect& face, cv::Size pictureSize);

  const PictureSource m_source;
  const ReadyCallback m_ready;
  const LiveThumbnailOptions m_options;

  mutable std::mutex m_mutex;  // guards the fields up to m_nRefreshes
  mutable std::condition_variable m_wake;
  std::vector<std::string> m_requestedPaths;
  cv::Size m_pictureSize;
  uint64_t m_nPage = 0;
  unsigned m_nPauseReasons = 0;
  bool m_bStop = false;
  std::vector<LiveThumbnail> m_outbox;  // the newest picture per cell, current page only
  uint64_t m_nRefreshes = 0;

  // Renderer thread only.
  std::vector<std::unique_ptr<CCell>> m_cells;
  cv::Mat m_camera;  // the source's picture
  cv::Mat m_small;     // the same at the picture size
  cv::Mat m_look;      // the same at the render size, where faces are followed
  cv::Mat m_faceView;  // the close view of the face at the picture size
  struct FaceState;
  std::unique_ptr<FaceState> m_pFace;

  std::thread m_thread;  // last: starts after every other member is ready
};

}  // namespace vidorra
