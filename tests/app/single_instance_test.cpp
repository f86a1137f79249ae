// The single-instance guard against what another user may plant at the lock path in a shared
// temporary folder: the program must neither be stopped for good nor lose the guard silently.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/SingleInstance.h"
#include "tests/support/TempFolder.h"

namespace vidorra {
namespace {

// A descriptor holding an exclusive lock on path, as another running instance would.
int HoldLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(SingleInstanceLock, TheFirstHoldsTheLockAndASecondFindsItHeld) {
  const test::CTempFolder folder;
  const std::string path = folder.File("Vidorra.lock");
  CSingleInstanceLock first;
  ASSERT_TRUE(first.Acquire(path));
  EXPECT_EQ(first.Problem(), "");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  CSingleInstanceLock second;
  EXPECT_FALSE(second.Acquire(path));
}

// A link planted at the lock path to a file that some process keeps locked would make every
// start end silently: the link is not followed, the program runs and says why.
TEST(SingleInstanceLock, APlantedLinkIsNotFollowed) {
  const test::CTempFolder folder;
  const std::string target = folder.File("planted");
  const int held = HoldLock(target);
  ASSERT_GE(held, 0);
  const std::string path = folder.File("Vidorra.lock");
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  CSingleInstanceLock lock;
  EXPECT_TRUE(lock.Acquire(path));
  EXPECT_NE(lock.Problem().find(path), std::string::npos) << lock.Problem();
  EXPECT_EQ(lock.Problem().find('\n'), std::string::npos);
  ::close(held);
}

// A file of someone else at the lock path: locked by its owner it would stop every start,
// unopenable it would drop the guard silently. Either way the program runs and says why.
TEST(SingleInstanceLock, AFileOfAnotherUserIsNotUsed) {
  const test::CTempFolder folder;
  const std::string path = folder.File("Vidorra.lock");
  const int held = HoldLock(path);
  ASSERT_GE(held, 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);  // planted by "nobody"
  } else {
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);  // this user cannot open it for writing
  }
  CSingleInstanceLock lock;
  EXPECT_TRUE(lock.Acquire(path));
  EXPECT_NE(lock.Problem().find(path), std::string::npos) << lock.Problem();
  EXPECT_EQ(lock.Problem().find('\n'), std::string::npos);
  ::close(held);
}

}  // namespace
}  // namespace vidorra
