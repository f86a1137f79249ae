#pragma once
// A file source that sends its first frame late, as a camera that takes a while to start: it
// gives nothing until its callers have waited lateness in all (counted from the timeouts they
// pass, so the tests need not sleep), and from then on every frame of the file.

#include <chrono>
#include <memory>
#include <string>

#include "capture/FileSource.h"

namespace vidorra::test {

class CLateFileSource final : public ICaptureSource {
 public:
  CLateFileSource(std::string path, std::chrono::milliseconds lateness)
      : m_file(std::move(path)), m_left(lateness) {}

  bool Open() override { return m_file.Open(); }
  void Close() override { m_file.Close(); }
  cv::Size GetFrameSize() const override { return m_file.GetFrameSize(); }
  bool ReadFrame(cv::Mat& frame, std::chrono::milliseconds timeout) override {
    if (m_left > timeout) {
      m_left -= timeout;
      return false;
    }
    m_left = std::chrono::milliseconds(0);
    return m_file.ReadFrame(frame, timeout);
  }

 private:
  CFileSource m_file;
  std::chrono::milliseconds m_left;  // waiting still to be done before the first frame
};

}  // namespace vidorra::test
