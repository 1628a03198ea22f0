// Kills a forked writer with SIGKILL at a random moment, the way a phone
// kills a game, and hands back what the writer reported before it died. The
// writer reports each step only after it is committed, so the caller can
// check that nothing reported was lost. Run it from a test binary of its own:
// no other thread may be around at fork time.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <vector>

namespace wyrm::test {

struct KillReport {
  char kind;  ///< the writer's own tags
  int32_t value;
};

/// The writer's end of the pipe.
class KillReporter {
 public:
  explicit KillReporter(int fd) : _fd(fd) {}
  void Send(char kind, int32_t value) const {
    KillReport r{kind, value};
    [[maybe_unused]] ssize_t n = ::write(_fd, &r, sizeof r);  // atomic: smaller than PIPE_BUF
  }

 private:
  int _fd;
};

struct KillRound {
  std::vector<KillReport> reports;
  bool killedBySignal = false;
  int exitCode = -1;  ///< when the writer ended by itself
};

/// Forks `writer(reporter)` (it must never return), waits for its first
/// report when `waitForFirstReport` (at most 20 s, so a loaded machine still
/// kills it among its writes), sleeps a random 0..maxDelayUs and kills it.
template <class Writer>
KillRound RunAndKill(Writer&& writer, std::mt19937& rng, int maxDelayUs, bool waitForFirstReport) {
  KillRound round;
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return round;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return round;
  }
  if (pid == 0) {
    ::close(fds[0]);
    writer(KillReporter(fds[1]));
    _exit(99);
  }
  ::close(fds[1]);
  if (waitForFirstReport) {
    pollfd p{fds[0], POLLIN, 0};
    ::poll(&p, 1, 20000);
  }
  ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, maxDelayUs)(rng)));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  round.killedBySignal = WIFSIGNALED(status);
  if (WIFEXITED(status)) round.exitCode = WEXITSTATUS(status);
  KillReport r;
  while (::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) round.reports.push_back(r);
  ::close(fds[0]);
  return round;
}

}  // namespace wyrm::test
