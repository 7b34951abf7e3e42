#pragma once
// The application icon, drawn from the brand mark: one PNG image per size, compiled into the
// executable (res/icons, made by scripts/make-icons.sh).

#include <span>
#include <string_view>

namespace qv::shell {

struct IconImage {
  int size;              // width and height in pixels
  std::string_view png;  // the image's PNG bytes
};

// Every size of the icon, smallest first.
std::span<const IconImage> app_icon_images();

}  // namespace qv::shell
