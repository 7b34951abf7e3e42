#pragma once
// Stand-ins for what a shell gives the bridge: an event channel and a browser that record what
// they were handed, and the table of the two site commands.

#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/site_commands.h"

namespace qv::testing {

class RecordingEvents final : public EventChannel {
 public:
  std::expected<void, std::string> send_event(std::string_view name, const Json& payload) override {
    if (refuse) return std::unexpected("janela fechada");
    std::lock_guard lock(mutex);
    sent.push_back(std::string(name) + " " + to_wire(payload));
    return {};
  }
  bool refuse = false;
  std::mutex mutex;
  std::vector<std::string> sent;
};

class RecordingBrowser final : public UrlOpener {
 public:
  std::expected<void, std::string> open_url(const std::string& address) override {
    opened.push_back(address);
    if (fail) return std::unexpected("nenhum navegador");
    return {};
  }
  bool fail = false;
  std::vector<std::string> opened;
};

inline CommandTable site_table() {
  CommandTable table;
  register_site_commands(table);
  return table;
}

}  // namespace qv::testing
