#pragma once
// The application icon on the Linux window.

#include <gtk/gtk.h>

namespace qv::shell {

// Gives the window every size of the compiled-in icon, so the desktop picks the one it needs.
// An image that cannot be decoded is skipped: a window without its icon still works.
void set_window_icon(GtkWindow* window);

}  // namespace qv::shell
