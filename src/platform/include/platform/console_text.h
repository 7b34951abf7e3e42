#pragma once
// Text a console program wrote in its console's code page rather than in UTF-8.

#include <string>
#include <string_view>

namespace qv::platform {

// `bytes` read through the console's OEM code page (Windows: 850 on a Portuguese system, 437 on
// an American one), as UTF-8. Elsewhere there is no such code page: each byte is read as Latin-1,
// so the text keeps its ASCII words and nothing is dropped.
std::string console_text_to_utf8(std::string_view bytes);

}  // namespace qv::platform
