#pragma once
// The page's files as compiled into the executable, and how a request path finds one.

#include <optional>
#include <span>
#include <string_view>

namespace qv {

// One page file: its path below ui/ ("index.html", "assets/transport.js") and its bytes.
struct EmbeddedFile {
  std::string_view path;
  std::string_view bytes;
};

// The files of this build (generated from ui/; linked from qv_page_assets).
std::span<const EmbeddedFile> embedded_page_files();

struct PageAsset {
  std::string_view bytes;
  std::string_view mime_type;
};

// Media type by file extension; unknown extensions are served as opaque bytes.
std::string_view mime_type_for(std::string_view path);

// The file a request path names: "/" is the first page; query and fragment are ignored. Only
// exact paths of the table match, so nothing outside the page's own files can ever be served.
std::optional<PageAsset> find_page_asset(std::span<const EmbeddedFile> files,
                                         std::string_view request_path);

// The content security policy every page response carries: the page's own files only, inline
// styles allowed, and connections only to its own origin (the command channel of the host).
inline constexpr std::string_view kPageContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'";

}  // namespace qv
