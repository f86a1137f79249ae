/*
 * Encodes the picture in memory before it touches the disk, so a picture that is refused or cannot
 * be encoded leaves no folder and no file behind. SaveSnapshot checks its input, encodes, makes
 * the folder, creates the file and passes the bytes to WriteAll. The first step that fails ends
 * the call through one lambda, which puts the reason into a sentence that names the folder.
 */
#include "recording/Snapshot.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "capture/MediaCodecs.h"
#include "recording/RecordNames.h"

namespace vidorra {

namespace {

// Writes all of data to fd; false with errno on failure.
bool WriteAll(int fd, const std::vector<uchar>& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t written = ::write(fd, data.data() + done, data.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // write may take fewer bytes than asked: if 4,096 of 10,000 go out, the next call starts at
    // byte 4,096.
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

SnapshotResult SaveSnapshot(const std::string& folder, const cv::Mat& picture, std::time_t now,
                            SnapshotFormat format) {
  SnapshotResult result;
  const auto fail = [&](const std::string& reason) {
    result.error = "The snapshot cannot be saved in \"" + folder + "\": " + reason + ".";
    return result;
  };
  if (folder.empty() || folder[0] != '/') return fail("it is not an absolute local folder");
  if (picture.empty() || picture.type() != CV_8UC3) return fail("there is no picture");
  const char* extension = SnapshotFormatExtension(format);
  std::vector<uchar> encoded;
  std::string moduleProblem;
  const MediaCodecs* codecs = LoadMediaCodecs(&moduleProblem);
  if (codecs == nullptr) return fail(moduleProblem);
  if (!codecs->encodePicture(extension, picture, encoded) || encoded.empty()) {
    return fail("the picture cannot be encoded");
  }
  std::string reason;
  if (!MakeOutputFolder(folder, &reason)) return fail(reason);
  UniqueFile file = CreateUniqueFile(folder, TimeStem(now), extension);
  if (file.fd < 0) return fail(file.error);
  const bool written = WriteAll(file.fd, encoded);
  // Kept at once, because the close below can overwrite errno. The close runs after a failed write
  // too, so the descriptor is not leaked, and its own failure counts because some file systems
  // report a write error only then.
  const int writeError = errno;
  const bool closed = ::close(file.fd) == 0;
  const int closeError = errno;
  if (!written || !closed) {
    ::unlink(file.path.c_str());  // no half-written picture is left
    return fail(std::strerror(!written ? writeError : closeError));
  }
  result.saved = true;
  result.name = file.name;
  result.path = file.path;
  return result;
}

}  // namespace vidorra
