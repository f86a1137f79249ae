// The channel a second start uses to reach the running program: what it carries, what it
// leaves alone at its path, and that it is this user's alone.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "app/InstanceChannel.h"
#include "tests/support/qt/QtTestSupport.h"

namespace vidorra::test {
namespace {

using namespace std::chrono_literals;

// Runs a second start's request on another thread while this one serves the event loop.
bool Ask(const std::string& path, const std::string& token, std::string& problem,
         std::chrono::milliseconds timeout = 3s) {
  auto answer = std::async(std::launch::async, [&] {
    return CInstanceChannel::AskRunningToShow(path, token, timeout, problem);
  });
  while (answer.wait_for(0ms) != std::future_status::ready) QTest::qWait(20);
  return answer.get();
}

class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApplication(); }
  CTempFolder m_folder;
  const std::string m_path = m_folder.File("Vidorra.socket");
};

TEST_F(InstanceChannelTest, ASecondStartIsAnsweredAndPassesItsToken) {
  CInstanceChannel channel;
  ASSERT_TRUE(channel.Listen(m_path)) << channel.Problem();
  struct stat status {};
  ASSERT_EQ(::lstat(m_path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);  // nobody else may connect

  QSignalSpy shown(&channel, &CInstanceChannel::ShowRequested);
  std::string problem;
  EXPECT_TRUE(Ask(m_path, "token_123", problem)) << problem;
  ASSERT_EQ(shown.count(), 1);
  EXPECT_EQ(shown.at(0).at(0).toString(), "token_123");
  // A token that is not one word is not passed on; the request still is.
  EXPECT_TRUE(Ask(m_path, "two words", problem)) << problem;
  ASSERT_EQ(shown.count(), 2);
  EXPECT_EQ(shown.at(1).at(0).toString(), "");
}

TEST_F(InstanceChannelTest, ASocketLeftByAnEarlierRunIsReplacedAndRemovedAtTheEnd) {
  {
    // A socket bound and never removed, as after a crash.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, m_path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  {
    CInstanceChannel channel;
    ASSERT_TRUE(channel.Listen(m_path)) << channel.Problem();
    std::string problem;
    EXPECT_TRUE(Ask(m_path, "", problem)) << problem;
  }
  EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(InstanceChannelTest, AnythingElseAtThePathIsLeftAloneAndTheProgramRunsWithoutTheChannel) {
  std::ofstream(m_path) << "not a socket";
  CInstanceChannel channel;
  EXPECT_FALSE(channel.Listen(m_path));
  EXPECT_NE(channel.Problem().find("not a socket of this user"), std::string::npos) << channel.Problem();
  std::ifstream in(m_path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "not a socket");
}

TEST_F(InstanceChannelTest, WithoutARunningProgramTheAskGivesUpWithAReason) {
  std::string problem;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(CInstanceChannel::AskRunningToShow(m_path, "", 500ms, problem));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_NE(problem.find("does not answer"), std::string::npos) << problem;
}

TEST_F(InstanceChannelTest, AnotherUserCanNeitherAskNorBeAsked) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  CInstanceChannel channel;
  ASSERT_TRUE(channel.Listen(m_path)) << channel.Problem();
  ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0755), 0);
  QSignalSpy shown(&channel, &CInstanceChannel::ShowRequested);
  // A process of user "nobody" asks (it may not even connect to a socket of mode 0600).
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::string problem;
    ::_exit(CInstanceChannel::AskRunningToShow(m_path, "", 300ms, problem) ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) QTest::qWait(20);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(shown.count(), 0);
}

}  // namespace
}  // namespace vidorra::test
