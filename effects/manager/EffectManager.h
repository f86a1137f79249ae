#pragma once
// CEffectManager owns everything drawn over the live picture: the ordered effect list,
// the paint layer and the face tracker.
//
// Threads: the frame thread calls ApplyFrame; every other operation is called by the window
// thread (or a tool). m_mutex guards the list, the selection, the interaction state, the face
// effect count, the paint layer and every effect's position, size and flags (the output image
// and the selection frame's points are the frame thread's alone): ApplyFrame holds
// it for its whole pass and each public operation holds it for its own run, so the list never
// changes under the frame thread and an index found by one step of an operation still names
// the same effect in the next. LoadEffect reads and decodes the package without the lock and
// takes it only to insert the finished effect.
//
// Ownership: InsertEffect takes the effect; only ApplyFrame (and the destructor) deletes
// effects. Removal marks an effect not alive; the next ApplyFrame deletes it and closes the gap.
//
// Face effects: InsertEffect counts every type-5 effect it takes (under the lock), so callers
// such as LoadEffect must not raise the count themselves; ApplyFrame lowers it on deletion.
//
// News: inserted effects get a context whose news sink is the manager's own queue, and the
// manager's own selection changes go to the same queue. The queue is emptied into the sink
// given to the constructor only after m_mutex is released, so a receiver may call back into the
// manager. Selection news is delivered on the thread that made the change (the window thread,
// or the frame thread when a selected effect is deleted); finished news on the frame thread.

#include <opencv2/core.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "effects/Effect.h"
#include "effects/manager/FaceFinder.h"

namespace vidorra {

class CPaintLayer;
class CFaceTracker;
class CNeuralFaceTracker;

enum EditState : int32_t {
  kEditIdle = 0,
  kEditSelected = 1,
  kEditMoving = 2,
  kEditResizing = 3,
};

// The size of the working image every effect draws on, whatever the camera delivers.
inline constexpr int kWorkingWidth = 480;
inline constexpr int kWorkingHeight = 360;

// Selection values besides list indices.
inline constexpr int kSelectionNone = -1;
inline constexpr int kSelectionPaintLayer = -2;

// Width of the grey frame drawn around the selected effect, and its grey level.
inline constexpr int kSelectionFrameWidth = 3;
inline constexpr uint8_t kSelectionFrameGrey = 100;
// A resize step that would leave the effect this size or smaller in either direction is refused.
inline constexpr int kMinDragSizeExclusive = 10;

// How often the face tracker has run (diagnostics and tests).
struct FaceTrackerRuns {
  int detections = 0;
  int trackingSteps = 0;
  bool operator==(const FaceTrackerRuns&) const = default;
};

class CEffectManager {
 public:
  // context: the clock and news sink for the manager and every inserted effect (borrowed; must
  // outlive the manager). cascadePath: the face cascade file; empty or unreadable: no face is
  // found by the classic finder, which the manager starts with (see UseFaceFinder). The
  // classic finder reads the cascade when it first looks for a face in the frame pass, so a
  // manager that uses the neural finder never spends the time.
  CEffectManager(int workWidth, int workHeight, const std::string& cascadePath,
                 const EffectContext& context = EffectContext{});
  ~CEffectManager();
  CEffectManager(const CEffectManager&) = delete;
  CEffectManager& operator=(const CEffectManager&) = delete;

  // Builds an effect from the package and inserts it at index (−1 appends).
  // False when the package adds nothing (unreadable, rejected, or not taken by InsertEffect).
  // A path longer than kMaxEffectNameLength is refused: the effect's name could not hold it,
  // and removal and selection by name would never find the effect. On failure reason, when
  // given, receives why in a few words on one line ("block 2 reaches past the end of the
  // file", "frame count 0"); it is emptied on success.
  bool LoadEffect(const std::string& packagePath, int index = -1, std::string* reason = nullptr);
  // Takes the effect when index is −1 (append) or a valid list index (insert before it);
  // otherwise returns it to the caller unchanged (and false). Gives the effect the manager's
  // context and counts a type-5 effect in the face effect count.
  bool InsertEffect(std::unique_ptr<CEffect>& effect, int index);

  // Marks the lowest live effect of that name for deletion (dropping the selection if it
  // was selected). Effects already marked are passed over, so two calls remove two copies.
  void RemoveEffectByName(const std::string& path);
  void RemoveAllEffects();
  // −2 for the paint layer in paint mode; else the highest live effect under (x, y); else −1.
  int FindEffectAt(int x, int y);
  HitCode GetSelectedHitCode(int x, int y);
  // False, changing nothing, for an index that is neither −2 nor a live list effect, or that
  // names a face-anchored effect.
  bool SelectEffect(int index);
  // Selects the highest live effect of that name.
  bool SelectEffectByName(const std::string& path);
  void DeselectEffect();
  bool DragMove(int x, int y);
  bool DragResize(int x, int y);

  // The preview's mouse gestures, each one atomic step (window thread). They drive the
  // operations above exactly as the window would, but under one hold of the lock, so the frame
  // thread cannot delete or move effects between the finding and the selecting.
  // Press on the preview at (x, y): selects and starts a move or resize drag (or a stroke in
  // paint mode); nothing while a drag is already running.
  void PressAt(int x, int y);
  // Pointer movement: the drag step of the running drag, if any.
  void MoveTo(int x, int y);
  // Release on the preview: ends the drag; ends the stroke and drops the paint layer's selection.
  void Release();
  // Hit code for the cursor shape at (x, y): that of the selected object while the state is
  // not Idle and a list effect is selected; 0 otherwise (the window keeps its arrow).
  HitCode GetCursorHitCode(int x, int y);

  // From now on face detection runs on a thread of its own beside the frame loop, which then
  // never waits for it (see CFaceTracker). Without this call detection runs inside ApplyFrame,
  // so the output depends on the frames alone (the offline renderer). While detections find no
  // face they are spaced out (CFaceTracker::MissPauseMs, on the context's clock); inserting a
  // face effect detects at once. Window thread, once, before the frame thread starts; false
  // when no cascade could be read for the worker.
  bool DetectFacesInBackground();

  // Chooses the face finder (window thread, at any time; a detection worker started by
  // DetectFacesInBackground is carried over to the new finder). The neural finder needs its
  // model file (modelPath; a bare name is looked for in the current folder, then beside the
  // program): when it cannot be read the finder in use stays and note, when given, receives
  // one line for the log saying why (emptied otherwise). Returns the finder in use afterwards.
  FaceFinderKind UseFaceFinder(FaceFinderKind kind, std::string* note = nullptr,
                               const std::string& modelPath = kFaceModelName);
  FaceFinderKind GetFaceFinder() const;

  // Frame thread: draws the face step, every effect, the paint layer and the selection frame
  // onto frame (CV_8UC3, working size) in place. Returns the picture as drawn before the
  // selection frame, which recordings and snapshots take (owned by the manager, written only
  // here, valid until the next ApplyFrame; frame thread only).
  const cv::Mat& ApplyFrame(cv::Mat& frame);

  // Paint commands, forwarded to the paint layer.
  void SetPaintMode(bool on);
  bool GetPaintMode() const;
  void SetBrushWidth(int width);
  void SetBrushColor(int red, int green, int blue);
  void SetEraseMode(bool on);
  void ClearPaint();

  // Window-thread accessors of the editing state.
  EditState GetState() const;
  void SetState(EditState state);
  void SetHandle(HitCode hitCode);
  void SetLastPoint(int x, int y);
  int GetSelection() const;
  // Type code of the selected object (3 for the paint layer); −1 when nothing is selected.
  int GetSelectedType() const;
  // Name (package path) of the selected list effect; empty for none or the paint layer. One
  // step, so the name always belongs to the effect selected at that moment.
  std::string GetSelectedName() const;
  int GetFaceEffectCount() const;
  // Detections and tracking steps run by ApplyFrame since the manager was made.
  FaceTrackerRuns GetFaceTrackerRuns() const;
  cv::Size GetWorkingSize() const { return m_workSize; }
  // Number of list entries (marked ones included until ApplyFrame deletes them).
  int GetEffectCount() const;
  // Names of the list's effects, bottom to top (a snapshot for the window and tests).
  std::vector<std::string> GetEffectNames() const;

 private:
  // Queues news raised while m_mutex is held; Deliver hands it on with no lock held.
  class CNewsQueue final : public IEffectEvents {
   public:
    void OnEffectFinished(std::string effectName) override;
    void OnEffectSelectionChanged() override;
    void Deliver(IEffectEvents* sink);

   private:
    std::mutex m_mutex;  // guards the two fields below
    std::vector<std::string> m_finished;
    bool m_bSelectionChanged = false;
  };

  // The *Locked operations expect m_mutex to be held by the caller.
  CEffect* ObjectLocked(int selection) const;
  bool IsLiveIndexLocked(int index) const;
  int FindEffectAtLocked(int x, int y) const;
  HitCode SelectedHitCodeLocked(int x, int y) const;
  bool SelectEffectLocked(int index);
  void DeselectEffectLocked();
  bool DragMoveLocked(int x, int y);
  bool DragResizeLocked(int x, int y);
  // ApplyFrame's steps.
  // Deletes marked effects and, when drawable, draws the live ones (type 5 once for each face
  // in m_faces, none without).
  void RunEffectPassLocked(cv::Mat& frame, bool drawable);
  // The classic finder's detection worker; false when no cascade could be read for it.
  bool StartClassicWorker();
  void DrawSelectionFrameLocked(cv::Mat& frame);
  void CompactListLocked();
  void DeliverNews() { m_news.Deliver(m_pEvents); }

  const cv::Size m_workSize;
  const std::string m_cascadePath;
  IEffectEvents* const m_pEvents;  // the owner's sink (may be null)
  CNewsQueue m_news;
  const EffectContext m_context;   // the owner's clock with m_news as the sink
  // Frame thread only (written and read by ApplyFrame alone, so no lock).
  cv::Mat m_outputImage;                 // the picture before the selection frame
  std::vector<cv::Point> m_framePoints;  // the selection frame's points, reused every frame
  mutable std::mutex m_mutex;      // guards everything below (see the class comment)
  std::vector<std::unique_ptr<CEffect>> m_effects;
  EditState m_nState = kEditIdle;
  HitCode m_nHandle = kHitNone;
  cv::Point m_lastPoint{0, 0};
  int m_nSelection = kSelectionNone;
  int m_nFaceEffectCount = 0;
  std::unique_ptr<CPaintLayer> m_pPaintLayer;
  std::unique_ptr<CFaceTracker> m_pFaceTracker;           // the classic finder, always there
  std::unique_ptr<CNeuralFaceTracker> m_pNeuralTracker;  // while the neural finder is in use
  IFaceFinder* m_pFaceFinder = nullptr;                  // the finder in use (one of the two)
  bool m_bBackgroundDetection = false;                   // DetectFacesInBackground was called
  bool m_bCascadeTried = false;                          // the classic finder's cascade was read
  std::vector<FoundFace> m_faces;                        // the faces of the current ApplyFrame
};

}  // namespace vidorra
