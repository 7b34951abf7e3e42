#include "commands/site_commands.h"

namespace qv {

void register_site_commands(CommandTable& table) {
  table.add({
      .name = "get_urls",
      .mode = Command::Mode::synchronous,
      .run = [](const ArgReader&, CommandContext& context) -> CommandOutcome {
        Json urls;
        urls["site"] = context.brand.site_url;
        urls["setup"] = context.brand.tools_page_url;
        urls["api"] = context.brand.gateway_api_url;
        return urls;
      },
      .interrupted = {},
  });
  table.add({
      .name = "open_setup_page",
      // The desktop's handler may take seconds to answer (the Linux opener waits for it): the
      // window's thread never waits with it.
      .mode = Command::Mode::blocking,
      .run = [](const ArgReader&, CommandContext& context) -> CommandOutcome {
        auto opened = context.urls.open_url(context.brand.tools_page_url);
        if (!opened) return std::unexpected(Rejection::plain(opened.error()));
        return Json(nullptr);
      },
      .interrupted = {},
  });
}

}  // namespace qv
