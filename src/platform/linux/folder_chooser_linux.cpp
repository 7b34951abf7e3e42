#include <gtk/gtk.h>

#include <memory>

#include "platform/folder_chooser.h"

namespace qv::platform {
namespace {

// The app's window when it has one: the chooser stays over it and is modal to it.
GtkWindow* active_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (gtk_window_is_active(window) || found == nullptr) found = window;
  }
  g_list_free(windows);
  return found;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> choose_folder(const FolderChoice& choice) {
  // Without the window (the developer host) GTK may not be set up yet; without a display it
  // cannot be.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("nenhuma tela disponível");
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(choice.title.c_str(), active_window(),
                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  const std::unique_ptr<GtkFileChooserNative, decltype(&g_object_unref)> owned(
      chooser, [](gpointer object) { g_object_unref(object); });
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  if (!choice.start_folder.empty()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), choice.start_folder.c_str());
  }
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) != GTK_RESPONSE_ACCEPT) {
    return std::nullopt;
  }
  gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  if (name == nullptr) return std::nullopt;  // a place with no local path
  std::string folder(name);
  g_free(name);
  return folder;
}

}  // namespace qv::platform
