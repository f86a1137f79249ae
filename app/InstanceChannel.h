#pragma once
// CInstanceChannel: how a second start reaches the running program. The running program
// listens on a Unix socket of this user ("Vidorra.socket" beside the instance lock); a later
// start connects, sends "show" (with the desktop's activation token, when it was given one)
// and waits for "ok". Both ends check that the other runs as the same user (SO_PEERCRED), and
// the socket file is the user's alone (mode 0600), so another user can neither ask nor answer.
//
// Threads: GUI thread (the server); AskRunningToShow may run before any Qt object exists.

#include <QObject>
#include <QString>

#include <chrono>
#include <string>

class QSocketNotifier;

namespace vidorra {

class CInstanceChannel : public QObject {
  Q_OBJECT

 public:
  explicit CInstanceChannel(QObject* parent = nullptr);
  ~CInstanceChannel() override;

  // Listens on path; a socket left there by an earlier run of this user is replaced, anything
  // else at path is left alone. False, with Problem() saying why, when it cannot listen (the
  // program then runs without the channel).
  bool Listen(const std::string& path);
  const std::string& Problem() const { return m_strProblem; }

  // "Vidorra.socket" in $XDG_RUNTIME_DIR, else "Vidorra-<uid>.socket" in the temporary folder.
  static std::string DefaultPath();

  // The second start: asks the program listening on path to show its window, trying again
  // until timeout while the first one may still be starting. True once it answered "ok";
  // otherwise false with a one-line reason. token: the activation token to pass on (may be
  // empty). No Qt needed.
  static bool AskRunningToShow(const std::string& path, const std::string& token,
                               std::chrono::milliseconds timeout, std::string& problem);

 signals:
  // A second start asked for the window; token: its activation token (may be empty).
  void ShowRequested(const QString& token);

 private:
  void OnNewConnection();

  int m_nListenFd = -1;
  QSocketNotifier* m_pNotifier = nullptr;  // on m_nListenFd
  std::string m_strPath;  // the socket file, removed at the end
  std::string m_strProblem;
};

}  // namespace vidorra
