#pragma once
// What every window that shows the page holds: the brand's commands, the worker pool, the bridge
// and the page's request handling, over the window's own main thread and event channel. Members
// are built in the order declared and torn down in reverse, so nothing outlives what it uses.

#include <cstdio>
#include <string>

#include "app/command_set.h"
#include "app/open_address.h"
#include "brand/brand_profile.h"
#include "commands/bridge.h"
#include "platform/url_launcher.h"
#include "shell/page_requests.h"

namespace qv::shell {

template <typename MainThreadType, typename EventsType>
struct PageHost {
  const BrandProfile& brand = BrandProfile::compiled_in();
  CommandSet commands{brand};
  BlockingPool pool;
  MainThreadType main_thread;
  EventsType events{main_thread};
  UrlOpener& browser = platform::system_url_opener();
  Bridge bridge{commands.table(), pool, main_thread, brand, events, browser};
  PageRequests requests{bridge, pool, main_thread, browser};

  // Opens `address` in the browser when the user followed it and the page may open it; any
  // other navigation opens nothing, silently.
  void open_followed_link(const std::string& address, bool user_initiated) {
    if (!user_initiated || !is_openable_address(address, brand)) return;
    requests.open_address(address, [address](std::expected<void, std::string> opened) {
      if (!opened)
        std::fprintf(stderr, "falha ao abrir %s: %s\n", address.c_str(), opened.error().c_str());
    });
  }
};

}  // namespace qv::shell
