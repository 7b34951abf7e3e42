#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/url_launcher.h"

extern char** environ;

namespace qv::platform {
namespace {

// xdg-open hands the address to the desktop's default handler. The address travels as one
// argument, never through a shell.
class XdgOpener final : public UrlOpener {
 public:
  std::expected<void, std::string> open_url(const std::string& address) override {
    const char* program = "xdg-open";
    std::string arg = address;
    char* argv[] = {const_cast<char*>(program), arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (rc != 0) {
      return std::unexpected(std::string("não foi possível iniciar xdg-open: ") +
                             std::strerror(rc));
    }
    // Some handlers stay in the foreground; a handler still running after a few seconds has
    // taken the address, and is reaped in the background.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    for (;;) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) return {};
      if (std::chrono::steady_clock::now() >= deadline) {
        std::thread([pid] {
          int ignored = 0;
          waitpid(pid, &ignored, 0);
        }).detach();
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return std::unexpected("xdg-open terminou com o código " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  }
};

}  // namespace

UrlOpener& system_url_opener() {
  static XdgOpener opener;
  return opener;
}

}  // namespace qv::platform
