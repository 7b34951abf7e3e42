#include "shell/page_origin.h"

#include "shell/page_headers.h"

namespace qv {

bool is_app_address(std::string_view address) {
  return address.size() > kAppOrigin.size() && address.starts_with(kAppOrigin) &&
         address[kAppOrigin.size()] == '/';
}

std::string_view app_address_path(std::string_view address) {
  return is_app_address(address) ? address.substr(kAppOrigin.size()) : std::string_view();
}

std::string page_response_headers(std::string_view mime_type) {
  std::string headers = "Content-Type: ";
  headers += mime_type;
  for (const HeaderField& field : kPageSecurityHeaders) {
    headers += "\r\n";
    headers += field.name;
    headers += ": ";
    headers += field.value;
  }
  headers += "\r\nCache-Control: no-store";
  return headers;
}

}  // namespace qv
