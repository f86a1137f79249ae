// CEffectManager: the list, ApplyFrame and the paint commands. Selection and mouse editing
// live in EffectManagerEditing.cpp. Locking and news delivery: see EffectManager.h.

#include "effects/manager/EffectManager.h"

#include <algorithm>
#include <utility>

#include "effects/FaceEffect.h"
#include "effects/manager/FaceTracker.h"
#include "effects/manager/NeuralFaceTracker.h"
#include "paint/PaintLayer.h"

namespace vidorra {

void CEffectManager::CNewsQueue::OnEffectFinished(std::string effectName) {
  std::lock_guard lock(m_mutex);
  m_finished.push_back(std::move(effectName));
}

void CEffectManager::CNewsQueue::OnEffectSelectionChanged() {
  std::lock_guard lock(m_mutex);
  m_bSelectionChanged = true;
}

void CEffectManager::CNewsQueue::Deliver(IEffectEvents* sink) {
  std::vector<std::string> finished;
  bool selectionChanged = false;
  {
    std::lock_guard lock(m_mutex);
    finished.swap(m_finished);
    selectionChanged = std::exchange(m_bSelectionChanged, false);
  }
  if (sink == nullptr) return;
  // Called with no lock held: the receiver may call back into the manager.
  for (std::string& name : finished) sink->OnEffectFinished(std::move(name));
  if (selectionChanged) sink->OnEffectSelectionChanged();
}

CEffectManager::CEffectManager(int workWidth, int workHeight, const std::string& cascadePath,
                               const EffectContext& context)
    : m_workSize(std::max(workWidth, 0), std::max(workHeight, 0)),
      m_cascadePath(cascadePath),
      m_pEvents(context.events),
      m_context{context.clock, &m_news} {
  m_pFaceTracker = std::make_unique<CFaceTracker>(m_workSize.width, m_workSize.height);
  m_pFaceFinder = m_pFaceTracker.get();
  if (workWidth > 0 && workHeight > 0) {
    m_outputImage = cv::Mat::zeros(workHeight, workWidth, CV_8UC3);
  }
  m_pPaintLayer = std::make_unique<CPaintLayer>();
  // A layer that cannot be created stays without pictures and draws nothing.
  m_pPaintLayer->Create(workWidth, workHeight, kEffectTypePaint);
}

CEffectManager::~CEffectManager() {
  // Effects go bottom to top, then the paint layer; no other thread may use the manager now.
  for (std::unique_ptr<CEffect>& effect : m_effects) effect.reset();
  m_effects.clear();
  m_pPaintLayer.reset();
}

bool CEffectManager::InsertEffect(std::unique_ptr<CEffect>& effect, int index) {
  if (!effect) return false;
  std::lock_guard lock(m_mutex);
  const int count = static_cast<int>(m_effects.size());
  if (index < -1 || index >= count) return false;
  effect->SetContext(m_context);
  if (effect->GetType() == kEffectTypeFace) {
    ++m_nFaceEffectCount;
    // A face effect just loaded is expected on the face now, not after a pause between misses.
    m_pFaceFinder->DetectAtOnce();
  }
  if (index == -1) {
    m_effects.push_back(std::move(effect));
  } else {
    m_effects.insert(m_effects.begin() + index, std::move(effect));
    // The selected effect moved up with the entries above the insertion point.
    if (m_nSelection >= index) ++m_nSelection;
  }
  return true;
}

void CEffectManager::RemoveEffectByName(const std::string& path) {
  {
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < static_cast<int>(m_effects.size()); ++i) {
      CEffect* effect = m_effects[i].get();
      if (effect == nullptr || !effect->IsAlive() || effect->GetName() != path) continue;
      effect->SetAlive(false);
      if (i == m_nSelection) {
        m_nState = kEditIdle;
        DeselectEffectLocked();
      }
      break;
    }
  }
  DeliverNews();
}

void CEffectManager::RemoveAllEffects() {
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_effects.rbegin(); it != m_effects.rend(); ++it) {
      if (*it) (*it)->SetAlive(false);
    }
    m_nState = kEditIdle;
    DeselectEffectLocked();
  }
  DeliverNews();
}

bool CEffectManager::DetectFacesInBackground() {
  {
    std::lock_guard lock(m_mutex);
    m_bBackgroundDetection = true;
    if (m_pNeuralTracker) return m_pNeuralTracker->StartWorker();
  }
  return StartClassicWorker();
}

bool CEffectManager::StartClassicWorker() {
  auto worker = std::make_unique<CFaceDetectionWorker>(m_workSize.width, m_workSize.height);
  if (m_cascadePath.empty() || !worker->Start(m_cascadePath)) return false;
  std::lock_guard lock(m_mutex);
  if (m_pFaceTracker && !m_pFaceTracker->HasDetectionWorker()) {
    m_pFaceTracker->SetDetectionWorker(std::move(worker), *m_context.clock);
  }
  return true;
}

FaceFinderKind CEffectManager::UseFaceFinder(FaceFinderKind kind, std::string* note, const std::string& modelPath) {
  if (note != nullptr) note->clear();
  bool background = false;
  std::unique_ptr<CNeuralFaceTracker> old;  // goes (with its worker) once the lock is released
  {
    std::lock_guard lock(m_mutex);
    background = m_bBackgroundDetection;
    if (kind == FaceFinderKind::kClassic) {
      if (!m_pNeuralTracker) return FaceFinderKind::kClassic;  // in use already: nothing changes
      // The classic finder takes over as it was left.
      old = std::move(m_pNeuralTracker);
      m_pFaceFinder = m_pFaceTracker.get();
      m_pFaceFinder->DetectAtOnce();
    }
  }
  if (kind == FaceFinderKind::kClassic) {
    if (background) StartClassicWorker();
    return FaceFinderKind::kClassic;
  }
  // Loading the network takes a while: done before the lock, like LoadEffect's decoding.
  auto neural = std::make_unique<CNeuralFaceTracker>(m_workSize.width, m_workSize.height, *m_context.clock);
  std::string reason;
  if (!neural->LoadModel(modelPath, &reason)) {
    if (note != nullptr) *note = reason + "; the classic face finder is used";
    return GetFaceFinder();
  }
  if (background) neural->StartWorker();
  {
    std::lock_guard lock(m_mutex);
    old = std::move(m_pNeuralTracker);
    m_pNeuralTracker = std::move(neural);
    m_pFaceFinder = m_pNeuralTracker.get();
  }
  return FaceFinderKind::kNeural;
}

FaceFinderKind CEffectManager::GetFaceFinder() const {
  std::lock_guard lock(m_mutex);
  return m_pNeuralTracker ? FaceFinderKind::kNeural : FaceFinderKind::kClassic;
}

const cv::Mat& CEffectManager::ApplyFrame(cv::Mat& frame) {
  {
    std::lock_guard lock(m_mutex);
    const bool drawable = !frame.empty() && frame.type() == CV_8UC3;
    // The finder runs only while a face effect is in the list; it keeps its own schedule.
    m_faces.clear();
    if (drawable && m_nFaceEffectCount > 0 && !m_bCascadeTried && m_pFaceFinder == m_pFaceTracker.get() &&
        !m_pFaceTracker->HasDetectionWorker()) {
      // Read when first needed. Without a readable cascade the tracker never finds a face and
      // face effects stay undrawn.
      m_bCascadeTried = true;
      if (!m_cascadePath.empty()) m_pFaceTracker->LoadCascade(m_cascadePath);
    }
    if (drawable && m_nFaceEffectCount > 0 && m_pFaceFinder->Step(frame)) m_pFaceFinder->GetFaces(m_faces);
    RunEffectPassLocked(frame, drawable);
    if (drawable) {
      if (m_pPaintLayer) m_pPaintLayer->Apply(frame, true);
      // Recordings and snapshots take this copy, which has no selection frame.
      frame.copyTo(m_outputImage);
      DrawSelectionFrameLocked(frame);
    }
    CompactListLocked();
  }
  DeliverNews();
  return m_outputImage;
}

void CEffectManager::RunEffectPassLocked(cv::Mat& frame, bool drawable) {
  for (size_t i = 0; i < m_effects.size(); ++i) {
    CEffect* effect = m_effects[i].get();
    if (effect == nullptr) continue;
    if (!effect->IsAlive()) {
      if (static_cast<int>(i) == m_nSelection) {
        m_nState = kEditIdle;
        DeselectEffectLocked();
      }
      if (effect->GetType() == kEffectTypeFace) --m_nFaceEffectCount;
      m_effects[i].reset();
      continue;
    }
    if (!drawable) continue;
    auto* faceEffect = effect->GetType() == kEffectTypeFace ? dynamic_cast<CFaceEffect*>(effect) : nullptr;
    if (faceEffect == nullptr) {
      if (effect->GetType() == kEffectTypeFace && m_faces.empty()) continue;  // no face: undrawn
      // A failed Apply ends the pass: later entries are neither drawn nor deleted this frame.
      if (!effect->Apply(frame, false)) break;
      continue;
    }
    // Each face gets the effect, the largest first; the effect is left placed on the largest,
    // which is the one a press on the preview meets.
    bool applied = true;
    for (const FoundFace& face : m_faces) {
      faceEffect->SetFaceRect(face.rect, face.rollDegrees);
      if (!(applied = effect->Apply(frame, false))) break;
    }
    if (m_faces.size() > 1) faceEffect->SetFaceRect(m_faces.front().rect, m_faces.front().rollDegrees);
    if (!applied) break;
  }
}

void CEffectManager::DrawSelectionFrameLocked(cv::Mat& frame) {
  if (m_nSelection < 0 || m_nSelection >= static_cast<int>(m_effects.size())) return;
  CEffect* selected = m_effects[m_nSelection].get();
  if (selected == nullptr || selected->GetType() == kEffectTypeFace) return;
  EffectRect r;
  if (!selected->GetRect(r)) return;

  // The border band of r, clipped to the frame.
  const int b = kSelectionFrameWidth;
  m_framePoints.clear();
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, frame.rows); ++y) {
    const bool rowInBand = y < r.top + b || y >= r.bottom - b;
    for (int x = std::max(r.left, 0); x < std::min(r.right, frame.cols); ++x) {
      if (rowInBand || x < r.left + b || x >= r.right - b) m_framePoints.emplace_back(x, y);
    }
  }
  if (m_framePoints.empty()) return;

  // Effects above the selected one hide the parts of the frame they cover. Effects marked
  // for deletion are not drawn any more and hide nothing.
  for (size_t j = static_cast<size_t>(m_nSelection) + 1; j < m_effects.size(); ++j) {
    CEffect* above = m_effects[j].get();
    if (above == nullptr || !above->IsAlive()) continue;
    EffectRect a;
    if (!above->GetRect(a)) continue;
    const bool overlaps = std::max(r.left, a.left) < std::min(r.right, a.right) &&
                          std::max(r.top, a.top) < std::min(r.bottom, a.bottom);
    if (!overlaps) continue;
    above->MaskPoints(m_framePoints.data(), static_cast<int>(m_framePoints.size()));
  }

  // Row 0 and column 0 are never painted.
  for (const cv::Point& p : m_framePoints) {
    if (p.x > 0 && p.y > 0 && p.x < frame.cols && p.y < frame.rows) {
      frame.at<cv::Vec3b>(p.y, p.x) =
          cv::Vec3b(kSelectionFrameGrey, kSelectionFrameGrey, kSelectionFrameGrey);
    }
  }
}

void CEffectManager::CompactListLocked() {
  if (m_nSelection >= 0) {
    // The selected entry is never null here (deleting it dropped the selection), so its new
    // index is the number of entries kept below it.
    const auto below = m_effects.begin() + m_nSelection;
    m_nSelection = static_cast<int>(
        std::count_if(m_effects.begin(), below, [](const auto& e) { return e != nullptr; }));
  }
  std::erase_if(m_effects, [](const auto& e) { return e == nullptr; });
}

void CEffectManager::SetPaintMode(bool on) {
  std::lock_guard lock(m_mutex);
  if (m_pPaintLayer) m_pPaintLayer->SetActive(on);
}

bool CEffectManager::GetPaintMode() const {
  std::lock_guard lock(m_mutex);
  return m_pPaintLayer && m_pPaintLayer->IsActive();
}

void CEffectManager::SetBrushWidth(int width) {
  std::lock_guard lock(m_mutex);
  if (m_pPaintLayer) m_pPaintLayer->SetBrushWidth(width);
}

void CEffectManager::SetBrushColor(int red, int green, int blue) {
  std::lock_guard lock(m_mutex);
  if (m_pPaintLayer) {
    m_pPaintLayer->SetBrushColor(cv::Scalar(static_cast<double>(blue), static_cast<double>(green),
                                            static_cast<double>(red), 0.0));
  }
}

void CEffectManager::SetEraseMode(bool on) {
  std::lock_guard lock(m_mutex);
  if (m_pPaintLayer) m_pPaintLayer->SetErase(on);
}

void CEffectManager::ClearPaint() {
  std::lock_guard lock(m_mutex);
  if (m_pPaintLayer) m_pPaintLayer->Clear();
}

EditState CEffectManager::GetState() const {
  std::lock_guard lock(m_mutex);
  return m_nState;
}

void CEffectManager::SetState(EditState state) {
  std::lock_guard lock(m_mutex);
  m_nState = state;
}

void CEffectManager::SetHandle(HitCode hitCode) {
  std::lock_guard lock(m_mutex);
  m_nHandle = hitCode;
}

void CEffectManager::SetLastPoint(int x, int y) {
  std::lock_guard lock(m_mutex);
  m_lastPoint = cv::Point(x, y);
}

int CEffectManager::GetSelection() const {
  std::lock_guard lock(m_mutex);
  return m_nSelection;
}

int CEffectManager::GetSelectedType() const {
  std::lock_guard lock(m_mutex);
  const CEffect* selected = ObjectLocked(m_nSelection);
  return selected != nullptr ? selected->GetType() : -1;
}

std::string CEffectManager::GetSelectedName() const {
  std::lock_guard lock(m_mutex);
  if (m_nSelection < 0) return {};
  const CEffect* selected = ObjectLocked(m_nSelection);
  return selected != nullptr ? selected->GetName() : std::string();
}

int CEffectManager::GetFaceEffectCount() const {
  std::lock_guard lock(m_mutex);
  return m_nFaceEffectCount;
}

FaceTrackerRuns CEffectManager::GetFaceTrackerRuns() const {
  // The frame thread steps the tracker only under m_mutex, so the counts are read whole.
  std::lock_guard lock(m_mutex);
  return {m_pFaceFinder->DetectionRuns(), m_pFaceFinder->TrackingRuns()};
}

int CEffectManager::GetEffectCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_effects.size());
}

std::vector<std::string> CEffectManager::GetEffectNames() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  names.reserve(m_effects.size());
  for (const auto& effect : m_effects) {
    if (effect) names.push_back(effect->GetName());
  }
  return names;
}

}  // namespace vidorra
