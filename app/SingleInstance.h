#pragma once
// CSingleInstanceLock: the one-instance guard. The first process takes an exclusive flock on a
// lock file and keeps the descriptor open until it exits; a later process finds the lock held.
// Only a regular file of this user, reached without a symbolic link, is used: in a shared
// temporary folder another user may have planted something at the path. A lock file that
// cannot be used does not keep the program from starting (a lost guard is better than no
// program); Problem() then says why. No Qt.

#include <string>

namespace vidorra {

class CSingleInstanceLock {
 public:
  CSingleInstanceLock() = default;
  ~CSingleInstanceLock();
  CSingleInstanceLock(const CSingleInstanceLock&) = delete;
  CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

  // False only when another process holds the lock on path.
  bool Acquire(const std::string& path);
  // After Acquire returned true: empty when the lock is held, otherwise one line saying why
  // the guard is not in force.
  const std::string& Problem() const { return m_strProblem; }

  // "Vidorra.lock" in $XDG_RUNTIME_DIR, else "Vidorra-<uid>.lock" in the temporary folder.
  static std::string DefaultPath();

 private:
  int m_nFd = -1;
  std::string m_strProblem;
};

// stem + extension in $XDG_RUNTIME_DIR (this user's own folder), else stem-<uid> + extension
// in the temporary folder.
std::string PathInRuntimeFolder(const std::string& stem, const std::string& extension);

}  // namespace vidorra
