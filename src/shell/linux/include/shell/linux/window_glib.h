#pragma once
// The window's main thread is GLib's main loop: work from other threads is queued onto it in
// the order it was posted.

#include <glib.h>

#include <functional>

#include "commands/bridge.h"

namespace qv::shell {

class GlibMainThread final : public MainThread {
 public:
  void post(std::function<void()> work) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
};

}  // namespace qv::shell
