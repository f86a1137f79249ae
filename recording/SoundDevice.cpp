/*
 * Keeps a PCM block's memory in step with its sample count and width. Either setter discards the
 * old samples and may leave earlier GetData pointers dangling.
 */
#include "recording/SoundDevice.h"

#include <algorithm>

namespace vidorra {

void CPcmBuffer::SetBitsPerSample(int bits) {
  m_nBitsPerSample = bits;
  Reallocate();
}

void CPcmBuffer::SetSampleCount(int count) {
  m_nSampleCount = count;
  Reallocate();
}

size_t CPcmBuffer::GetByteSize() const {
  if (m_nSampleCount <= 0 || m_nBitsPerSample <= 0) return 0;
  return static_cast<size_t>(m_nSampleCount) * static_cast<size_t>(m_nBitsPerSample) / 8;
}

void CPcmBuffer::Reallocate() {
  // With no samples one byte remains, so GetData still points at real memory.
  m_data.assign(std::max<size_t>(GetByteSize(), 1), 0);
}

}  // namespace vidorra
