#pragma once
// What page script asks of its host, whichever host carries the message (the window's script
// message handler or the developer host's HTTP channel): run a command, open an address in the
// browser (only addresses the page may open), read the application version.
//
// A request is one JSON text:
//   {"kind":"invoke","command":NAME,"args":{...}}
//   {"kind":"open_url","address":TEXT}
//   {"kind":"app_version"}
// and every answer is one JSON text: {"ok":VALUE} or {"error":REJECTION}, where REJECTION is a
// SetupError record, a SignupError record or a plain text.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "commands/bridge.h"

namespace qv {

class PageRequests {
 public:
  using Reply = std::function<void(std::string envelope)>;

  // `browser` opens addresses the page asked for, after they passed the address check.
  PageRequests(Bridge& bridge, BlockingPool& pool, MainThread& main, UrlOpener& browser);

  // Called on the main thread; `reply` runs on the main thread, exactly once.
  void handle(std::string_view message, Reply reply);

  // Opens `address` in the browser when the page may open it, from the pool: the desktop's
  // handler may take a while, and the main thread never waits for it. `done` runs on the main
  // thread, exactly once, with the refusal or the browser's failure as text.
  using Opened = std::function<void(std::expected<void, std::string> opened)>;
  void open_address(std::string address, Opened done);

 private:
  void open_url(std::string address, Reply reply);

  Bridge& bridge_;
  BlockingPool& pool_;
  MainThread& main_;
  UrlOpener& browser_;
};

// {"ok":value} / {"error":rejection} as one line.
std::string envelope_of(const CommandOutcome& outcome);

}  // namespace qv
