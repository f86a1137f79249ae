// CEffectManager: selection, the drag steps and the preview's mouse gestures. Every public
// operation here holds m_mutex for its run and hands on the news it raised afterwards.

#include "effects/manager/EffectManager.h"

#include "paint/PaintLayer.h"

namespace vidorra {

// Maps a selection value to its object. Null comes back for −1, for an index past the end, and for
// a list entry whose effect the frame pass has reset but CompactListLocked has not yet removed, so
// callers test the result before using it.
CEffect* CEffectManager::ObjectLocked(int selection) const {
  if (selection == kSelectionPaintLayer) return m_pPaintLayer.get();
  if (selection < 0 || selection >= static_cast<int>(m_effects.size())) return nullptr;
  return m_effects[selection].get();
}

// −1 and −2 both fail the range test, so the paint layer never counts as a live index and callers
// handle it separately.
bool CEffectManager::IsLiveIndexLocked(int index) const {
  if (index < 0 || index >= static_cast<int>(m_effects.size())) return false;
  const CEffect* effect = m_effects[index].get();
  return effect != nullptr && effect->IsAlive();
}

// The paint layer is asked first because ApplyFrame draws it over the list effects. The result can
// name a face-anchored effect, which SelectEffectLocked then refuses.
int CEffectManager::FindEffectAtLocked(int x, int y) const {
  if (m_pPaintLayer && m_pPaintLayer->IsActive() && m_pPaintLayer->HitTest(x, y) != kHitNone) {
    return kSelectionPaintLayer;
  }
  // Top down: the effect drawn last lies on top. Marked effects are gone at the next frame.
  for (int i = static_cast<int>(m_effects.size()) - 1; i >= 0; --i) {
    if (IsLiveIndexLocked(i) && m_effects[i]->HitTest(x, y) != kHitNone) return i;
  }
  return kSelectionNone;
}

HitCode CEffectManager::SelectedHitCodeLocked(int x, int y) const {
  if (m_nSelection == kSelectionNone) return kHitNone;
  CEffect* selected = ObjectLocked(m_nSelection);
  return selected != nullptr ? selected->HitTest(x, y) : kHitNone;
}

// All refusals come before the first change, so a false result leaves the old selection, its flag
// and a running stroke as they were.
bool CEffectManager::SelectEffectLocked(int index) {
  if (index == kSelectionPaintLayer) {
    if (!m_pPaintLayer) return false;
  } else if (!IsLiveIndexLocked(index) || m_effects[index]->GetType() == kEffectTypeFace) {
    return false;
  }
  // The old flag is cleared before the new one is set. In the reverse order, selecting the same
  // index again would leave the object unselected.
  if (CEffect* previous = ObjectLocked(m_nSelection)) previous->SetSelected(false);
  if (m_nSelection == kSelectionPaintLayer && index != kSelectionPaintLayer) {
    m_pPaintLayer->EndStroke();
  }
  m_nSelection = index;
  // No null test is needed: the checks at the top proved that this index has an object.
  ObjectLocked(index)->SetSelected(true);
  m_news.OnEffectSelectionChanged();
  return true;
}

// Leaves m_nState alone, so callers set the state that fits. News is queued even when nothing was
// selected.
void CEffectManager::DeselectEffectLocked() {
  if (CEffect* selected = ObjectLocked(m_nSelection); selected != nullptr && m_nSelection >= 0) {
    selected->SetSelected(false);
  }
  if (m_pPaintLayer) {
    // A stroke ends with the layer's selection; the next one must not join on to it.
    if (m_pPaintLayer->IsSelected()) m_pPaintLayer->EndStroke();
    m_pPaintLayer->SetSelected(false);
  }
  m_nSelection = kSelectionNone;
  m_news.OnEffectSelectionChanged();
}

// The result tells whether a move drag is running, not whether something moved: with nothing
// selected it is still true.
bool CEffectManager::DragMoveLocked(int x, int y) {
  if (m_nState != kEditMoving) return false;
  if (m_nSelection >= 0) {
    CEffect* selected = ObjectLocked(m_nSelection);
    if (selected == nullptr) return true;
    if (selected->GetType() == kEffectTypePaint) {
      selected->SetPosition(x, y);
    } else {
      // Moves by the pointer's step since the last call, so the effect keeps its offset from the
      // pointer. With position (100, 50), last point (120, 60) and pointer (125, 58), the new
      // position is (105, 48).
      const cv::Point p = selected->GetPosition();
      selected->SetPosition(p.x + x - m_lastPoint.x, p.y + y - m_lastPoint.y);
      m_lastPoint = cv::Point(x, y);
    }
  } else if (m_nSelection == kSelectionPaintLayer && m_pPaintLayer) {
    // Painting: the layer follows the pointer and each frame draws a segment to it.
    m_pPaintLayer->SetPosition(x, y);
  }
  return true;
}

bool CEffectManager::DragResizeLocked(int x, int y) {
  if (m_nState != kEditResizing || m_nSelection < 0) return false;
  CEffect* selected = ObjectLocked(m_nSelection);
  if (selected == nullptr) return false;
  EffectRect r;
  // Without a rectangle there is no size to start from; the step counts as handled and changes
  // nothing.
  if (!selected->GetRect(r)) return true;
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  cv::Point pos = selected->GetPosition();
  const int dx = x - m_lastPoint.x;
  const int dy = y - m_lastPoint.y;
  // −1 stays in place for a handle the switch does not know, and the minimum size test below then
  // refuses the step.
  int newWidth = -1;
  int newHeight = -1;
  switch (m_nHandle) {
    case kHitTop:
      // Dragging the top or left edge shifts the position by as much as the size shrinks, which
      // keeps the opposite edge still. With h = 40 and dy = 5, y grows by 5 and the height becomes
      // 35.
      pos.y += dy;
      newWidth = w;
      newHeight = h - dy;
      break;
    case kHitBottom:
      newWidth = w;
      newHeight = h + dy;
      break;
    case kHitLeft:
      pos.x += dx;
      newWidth = w - dx;
      newHeight = h;
      break;
    case kHitRight:
      newWidth = w + dx;
      newHeight = h;
      break;
    case kHitTopLeft:
      pos += cv::Point(dx, dy);
      newWidth = w - dx;
      newHeight = h - dy;
      break;
    case kHitTopRight:
      pos.y += dy;
      newWidth = w + dx;
      newHeight = h - dy;
      break;
    case kHitBottomLeft:
      pos.x += dx;
      newWidth = w - dx;
      newHeight = h + dy;
      break;
    case kHitBottomRight:
      newWidth = w + dx;
      newHeight = h + dy;
      break;
    default:
      break;
  }
  // The smallest size a drag reaches is 11 × 11; the last point stays so that moving back
  // outward resizes from the last accepted step.
  if (newWidth <= kMinDragSizeExclusive || newHeight <= kMinDragSizeExclusive) return false;
  // Position and size change only after both dimensions passed, so a refused step never moves the
  // effect without resizing it.
  selected->SetPosition(pos.x, pos.y);
  selected->SetSize(newWidth, newHeight);
  m_lastPoint = cv::Point(x, y);
  return true;
}

int CEffectManager::FindEffectAt(int x, int y) {
  std::lock_guard lock(m_mutex);
  return FindEffectAtLocked(x, y);
}

HitCode CEffectManager::GetSelectedHitCode(int x, int y) {
  std::lock_guard lock(m_mutex);
  return SelectedHitCodeLocked(x, y);
}

bool CEffectManager::SelectEffect(int index) {
  bool selected = false;
  {
    std::lock_guard lock(m_mutex);
    selected = SelectEffectLocked(index);
  }
  DeliverNews();
  return selected;
}

bool CEffectManager::SelectEffectByName(const std::string& path) {
  bool selected = false;
  {
    std::lock_guard lock(m_mutex);
    // If no name matches, this stays −1, which SelectEffectLocked refuses, and the present
    // selection survives.
    int found = kSelectionNone;
    for (int i = static_cast<int>(m_effects.size()) - 1; i >= 0; --i) {
      if (IsLiveIndexLocked(i) && m_effects[i]->GetName() == path) {
        found = i;
        break;
      }
    }
    selected = SelectEffectLocked(found);
  }
  DeliverNews();
  return selected;
}

void CEffectManager::DeselectEffect() {
  {
    std::lock_guard lock(m_mutex);
    DeselectEffectLocked();
  }
  DeliverNews();
}

// The drag steps queue no selection news, so there is nothing to deliver here.
bool CEffectManager::DragMove(int x, int y) {
  std::lock_guard lock(m_mutex);
  return DragMoveLocked(x, y);
}

bool CEffectManager::DragResize(int x, int y) {
  std::lock_guard lock(m_mutex);
  return DragResizeLocked(x, y);
}

void CEffectManager::PressAt(int x, int y) {
  {
    std::lock_guard lock(m_mutex);
    // Only the *Locked operations may be called from here: m_mutex is not recursive, and the
    // public ones would lock it a second time.
    if (m_nState == kEditIdle && SelectEffectLocked(FindEffectAtLocked(x, y))) {
      m_nState = kEditSelected;
    }
    if (m_nState != kEditMoving && m_nState != kEditResizing) {
      // Dropping the selection first ends a stroke left open and lets a press on an empty spot
      // clear the old selection. The repeated selection news only sets one flag in the queue, so
      // changes not yet delivered merge into one call.
      DeselectEffectLocked();
      SelectEffectLocked(FindEffectAtLocked(x, y));
      const HitCode hit = SelectedHitCodeLocked(x, y);
      if (hit == kHitNone) {
        // Nothing selectable here: either nothing at all, or a face-anchored effect on top,
        // which cannot be selected; its drag then changes nothing.
        DeselectEffectLocked();
        const int found = FindEffectAtLocked(x, y);
        if (found == kSelectionNone) {
          m_nState = kEditIdle;
        } else {
          SelectEffectLocked(found);
          if (SelectedHitCodeLocked(x, y) == kHitInside) {
            m_nState = kEditMoving;
          } else {
            m_nState = kEditResizing;
            // For a refused face effect m_nSelection is still −1, so DragResizeLocked returns at
            // its first test. The resizing state still makes further presses do nothing until
            // Release.
            m_nHandle = kHitNone;
          }
          m_lastPoint = cv::Point(x, y);
        }
      } else if (hit == kHitInside) {
        m_nState = kEditMoving;
        // The first drag step measures from this point; with an older one the effect would jump at
        // the first movement.
        m_lastPoint = cv::Point(x, y);
      } else {
        m_nState = kEditResizing;
        m_nHandle = hit;
        m_lastPoint = cv::Point(x, y);
      }
    }
  }
  DeliverNews();
}

void CEffectManager::MoveTo(int x, int y) {
  std::lock_guard lock(m_mutex);
  if (m_nState == kEditMoving) {
    DragMoveLocked(x, y);
  } else if (m_nState == kEditResizing) {
    DragResizeLocked(x, y);
  }
}

// A list effect stays selected after its drag, so its frame is still drawn and the cursor still
// gets its hit codes. In the idle or selected state nothing changes.
void CEffectManager::Release() {
  {
    std::lock_guard lock(m_mutex);
    if (m_nState == kEditMoving) {
      m_nState = kEditSelected;
      const CEffect* selected = ObjectLocked(m_nSelection);
      if (selected != nullptr && selected->GetType() == kEffectTypePaint) {
        DeselectEffectLocked();  // ends the stroke
        m_nState = kEditIdle;
      }
    } else if (m_nState == kEditResizing) {
      m_nState = kEditSelected;
    }
  }
  DeliverNews();
}

HitCode CEffectManager::GetCursorHitCode(int x, int y) {
  std::lock_guard lock(m_mutex);
  if (m_nState == kEditIdle || m_nSelection == kSelectionNone) return kHitNone;
  const CEffect* selected = ObjectLocked(m_nSelection);
  // The paint layer has no handles to show, so the window keeps its arrow while painting.
  if (selected == nullptr || selected->GetType() == kEffectTypePaint) return kHitNone;
  return SelectedHitCodeLocked(x, y);
}

}  // namespace vidorra
