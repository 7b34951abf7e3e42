#include "shell/linux/window_icon.h"

#include <cstdio>

#include "shell/linux/app_icon.h"

namespace qv::shell {
namespace {

GdkPixbuf* decode_png(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                               png.size(), &error) &&
                       gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* image = written ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (image != nullptr) g_object_ref(image);
  if (error != nullptr) {
    std::fprintf(stderr, "the window icon could not be decoded: %s\n", error->message);
    g_error_free(error);
  }
  g_object_unref(loader);
  return image;
}

}  // namespace

void set_window_icon(GtkWindow* window) {
  GList* images = nullptr;
  for (const IconImage& icon : app_icon_images()) {
    if (GdkPixbuf* image = decode_png(icon.png)) images = g_list_append(images, image);
  }
  if (images == nullptr) return;
  gtk_window_set_icon_list(window, images);
  g_list_free_full(images, g_object_unref);
}

}  // namespace qv::shell
