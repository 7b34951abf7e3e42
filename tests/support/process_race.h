#pragma once
// Copies of the test process that start the same moment, as two copies of the app would: for
// tests of what a lock across processes keeps whole. Linux only (fork).

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace qv::testing {

// Forks `count` copies of this process; each waits until all of them are ready, then runs
// work(index) and exits, never returning into the test. Waits for every copy. The value: for each
// copy, whether its work answered true (a copy that throws or dies answers false). The error: the
// copies could not be started or waited for; any already started are killed and waited for.
inline std::expected<std::vector<bool>, std::string> race_processes(
    std::size_t count, const std::function<bool(std::size_t index)>& work) {
  int ready[2], go[2];
  if (::pipe(ready) != 0) return std::unexpected("pipe failed");
  if (::pipe(go) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return std::unexpected("pipe failed");
  }
  std::vector<pid_t> children;
  auto abandon = [&](const std::string& why) -> std::unexpected<std::string> {
    for (const pid_t child : children) ::kill(child, SIGKILL);
    for (const pid_t child : children) ::waitpid(child, nullptr, 0);
    for (const int end : {ready[0], ready[1], go[0], go[1]}) {
      if (end >= 0) ::close(end);
    }
    return std::unexpected(why);
  };

  for (std::size_t index = 0; index < count; ++index) {
    const pid_t child = ::fork();
    if (child < 0) return abandon("fork failed");
    if (child == 0) {
      ::close(ready[0]);
      ::close(go[1]);  // else the parent's closing would never reach this end
      const char mark = 'r';
      const bool told = ::write(ready[1], &mark, 1) == 1;
      ::close(ready[1]);  // a copy that dies before telling ends the parent's wait
      char byte = 0;
      const bool released = told && ::read(go[0], &byte, 1) == 0;  // all start together
      bool done = false;
      if (released) {
        try {
          done = work(index);
        } catch (...) {
          done = false;
        }
      }
      ::_exit(done ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(ready[1]);
  ::close(go[0]);
  ready[1] = go[0] = -1;
  for (std::size_t i = 0; i < children.size(); ++i) {
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) return abandon("a copy ended before it was ready");
  }
  ::close(go[1]);  // starts them all
  go[1] = -1;

  std::vector<bool> done;
  std::string failure;
  for (const pid_t child : children) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) failure = "waiting for a copy failed";
    done.push_back(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(ready[0]);
  if (!failure.empty()) return std::unexpected(failure);
  return done;
}

}  // namespace qv::testing
