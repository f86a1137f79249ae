#include "app/InstanceChannel.h"

#include "app/SingleInstance.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vidorra {
namespace {

constexpr const char* kShowRequest = "show";
constexpr const char* kAnswer = "ok\n";
constexpr int kLongestRequest = 512;
// How long a connection may take to send its request before it is dropped (the GUI thread
// waits meanwhile; a second start sends at once).
constexpr int kRequestWaitMs = 500;

// Whether the process at the other end of a connected Unix socket runs as this user.
bool PeerIsThisUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == ::geteuid();
}

std::string ErrorText(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

bool AddressOf(const std::string& path, sockaddr_un& address) {
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

CInstanceChannel::CInstanceChannel(QObject* parent) : QObject(parent) {}

CInstanceChannel::~CInstanceChannel() {
  if (m_nListenFd < 0) return;
  delete m_pNotifier;
  ::close(m_nListenFd);
  ::unlink(m_strPath.c_str());
}

bool CInstanceChannel::Listen(const std::string& path) {
  m_strProblem.clear();
  sockaddr_un address{};
  if (!AddressOf(path, address)) {
    m_strProblem = "the second-start channel's path is too long: " + path;
    return false;
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) {
    // The instance lock is held, so a socket of this user here is left by a run that ended
    // without removing it.
    if (!S_ISSOCK(status.st_mode) || status.st_uid != ::geteuid()) {
      m_strProblem = "cannot use " + path + " for the second-start channel (not a socket of this user)";
      return false;
    }
    ::unlink(path.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // Connecting needs write permission on the socket file: this user's alone. (Until the
  // chmod the usual umask leaves others without it too.)
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
    m_strProblem = ErrorText("cannot listen on " + path + " for the second-start channel");
    if (fd >= 0) ::close(fd);
    return false;
  }
  m_nListenFd = fd;
  m_strPath = path;
  m_pNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(m_pNotifier, &QSocketNotifier::activated, this, &CInstanceChannel::OnNewConnection);
  return true;
}

// A second start sends its request right after connecting, so it is read here at once, with
// a short wait; a connection of another user, or one that says nothing useful, is closed.
void CInstanceChannel::OnNewConnection() {
  for (;;) {
    const int fd = ::accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string request;
    if (PeerIsThisUser(fd)) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestWaitMs);
      while (request.find('\n') == std::string::npos && request.size() < size_t(kLongestRequest)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd poller{fd, POLLIN, 0};
        char buffer[128];
        const ssize_t got = left.count() > 0 && ::poll(&poller, 1, int(left.count())) > 0
                                ? ::recv(fd, buffer, sizeof buffer, 0)
                                : -1;
        if (got <= 0) break;
        request.append(buffer, size_t(got));
      }
    }
    const QString line = QString::fromUtf8(request.substr(0, request.find('\n')).c_str()).trimmed();
    if (request.find('\n') != std::string::npos && line.section(' ', 0, 0) == QLatin1String(kShowRequest)) {
      ::send(fd, kAnswer, std::strlen(kAnswer), MSG_NOSIGNAL);
      ::close(fd);
      emit ShowRequested(line.section(' ', 1).trimmed());
    } else {
      ::close(fd);
    }
  }
}

std::string CInstanceChannel::DefaultPath() { return PathInRuntimeFolder("Vidorra", ".socket"); }

bool CInstanceChannel::AskRunningToShow(const std::string& path, const std::string& token,
                                        std::chrono::milliseconds timeout, std::string& problem) {
  sockaddr_un address{};
  if (!AddressOf(path, address)) {
    problem = "the second-start channel's path is too long: " + path;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int fd = -1;
  // The running program may still be starting: the socket appears once it listens.
  for (;;) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      problem = ErrorText("no socket");
      return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    problem = ErrorText("the running Vidorra does not answer at " + path);
    ::close(fd);
    fd = -1;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!PeerIsThisUser(fd)) {
    ::close(fd);
    problem = "the program listening at " + path + " runs as another user";
    return false;
  }
  // The token is one word of printable characters (a longer or odd one is not passed on).
  std::string request = kShowRequest;
  if (!token.empty() && token.size() < kLongestRequest - 16 &&
      token.find_first_of(" \t\r\n") == std::string::npos) {
    request += " " + token;
  }
  request += "\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
    problem = ErrorText("the running Vidorra could not be asked");
    ::close(fd);
    return false;
  }
  std::string answer;
  while (answer.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd poller{fd, POLLIN, 0};
    // At least a second for the answer, even when the connection took the whole wait.
    const int ready = ::poll(&poller, 1, int(std::max<int64_t>(left.count(), 1000)));
    char buffer[16];
    const ssize_t got = ready > 0 ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
    if (got <= 0) break;
    answer.append(buffer, size_t(got));
  }
  ::close(fd);
  if (answer != kAnswer) {
    problem = "the running Vidorra did not answer";
    return false;
  }
  problem.clear();
  return true;
}

}  // namespace vidorra
