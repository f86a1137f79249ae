#pragma once
// IV4l2Calls: the calls through which the V4L2 code reaches a device. The program uses the
// system's: libv4l2 for capturing (it converts the camera's format to BGR24), plain system
// calls for asking a node what it is. Tests pass an emulated device's calls instead (a source's
// own, or a CV4l2Context's), so opening, format choice, streaming and faults run through the
// product's own code.
// Errors are reported as the system calls report them: −1 (MAP_FAILED) and errno.
//
// Threads: the calls themselves are as thread-safe as the system's.

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vidorra {

class IV4l2Calls {
 public:
  virtual ~IV4l2Calls() = default;
  // The folder whose video* nodes are the devices ("/dev").
  virtual std::string DeviceFolder() const = 0;
  // A descriptor for asking the node its capabilities (no conversion layer).
  virtual int OpenForQuery(const std::string& path) = 0;
  // A descriptor for capturing, through the conversion layer.
  virtual int Open(const std::string& path) = 0;
  virtual int Close(int fd) = 0;
  // Through the conversion layer; libv4l2 prints a line on stderr for some failures.
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  // Straight to the driver, bypassing the conversion layer (and its messages).
  virtual int RawIoctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(size_t length, int fd, int64_t offset) = 0;
  virtual int Munmap(void* start, size_t length) = 0;
  virtual ssize_t Read(int fd, void* buffer, size_t length) = 0;
  virtual int Poll(pollfd* watch, int timeoutMs) = 0;
};

// The system's calls.
IV4l2Calls& SystemV4l2Calls();

}  // namespace vidorra
