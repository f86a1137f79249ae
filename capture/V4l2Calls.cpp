/*
 * Forwards each device call to libv4l2 or straight to the system, without state or retries:
 * results and errno reach the caller unchanged, so an interrupted call comes back as EINTR.
 */
#include "capture/V4l2Calls.h"

#include <libv4l2.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace vidorra {

namespace {

class CSystemV4l2Calls final : public IV4l2Calls {
 public:
  std::string DeviceFolder() const override { return "/dev"; }
  int OpenForQuery(const std::string& path) override {
    return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  // Non-blocking, so VIDIOC_DQBUF and read answer EAGAIN when no frame is ready; CV4l2Source's
  // draining loop ends on that.
  int Open(const std::string& path) override { return v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
  // Takes descriptors from OpenForQuery too: libv4l2 hands those it does not know to the plain
  // close.
  int Close(int fd) override { return v4l2_close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return v4l2_ioctl(fd, request, arg); }
  int RawIoctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  void* Mmap(size_t length, int fd, int64_t offset) override {
    return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
  }
  int Munmap(void* start, size_t length) override { return v4l2_munmap(start, length); }
  ssize_t Read(int fd, void* buffer, size_t length) override { return v4l2_read(fd, buffer, length); }
  int Poll(pollfd* watch, int timeoutMs) override { return ::poll(watch, 1, timeoutMs); }
};

}  // namespace

IV4l2Calls& SystemV4l2Calls() {
  static CSystemV4l2Calls calls;
  return calls;
}

}  // namespace vidorra
