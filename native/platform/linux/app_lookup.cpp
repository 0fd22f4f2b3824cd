/*
 * Finds the desktop entry behind a process and renders an application's icon as PNG bytes, with
 * GIO for the entries and a GTK icon theme or gdk-pixbuf for the image. The entry lookup gives an
 * id without its suffix and the icon function puts the suffix back, so the result of one feeds the
 * other. No state is kept between calls, and nullopt means nothing was found.
 */
#include "platform/linux/app_lookup.h"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include <memory>

namespace hushwave::platform::linux_pulse {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GString_ = std::unique_ptr<gchar, GFreeDeleter>;

// "player.desktop" becomes "player"; a bare ".desktop" stays whole, so stripping never gives an
// empty id.
std::string strip_desktop(std::string id) {
  constexpr std::string_view kSuffix = ".desktop";
  if (id.size() > kSuffix.size() && id.ends_with(kSuffix)) id.resize(id.size() - kSuffix.size());
  return id;
}

std::optional<std::string> by_name(const std::string& candidate) {
  if (candidate.empty()) return std::nullopt;
  // Entry ids are case-sensitive, so "Player" is looked up as Player.desktop first, then as
  // player.desktop.
  for (auto name : {candidate, std::string(GString_(g_ascii_strdown(candidate.c_str(), -1)).get())}) {
    GPtr<GDesktopAppInfo> info(g_desktop_app_info_new((name + ".desktop").c_str()));
    if (info) return strip_desktop(g_app_info_get_id(G_APP_INFO(info.get())));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> desktop_entry_id(const std::vector<std::string>& candidates, const std::string& binary) {
  for (const auto& candidate : candidates) {
    if (auto id = by_name(candidate)) return id;
  }
  if (binary.empty()) return std::nullopt;
  std::optional<std::string> found;
  GList* all = g_app_info_get_all();
  for (GList* item = all; item && !found; item = item->next) {
    auto* info = G_APP_INFO(item->data);
    const char* id = g_app_info_get_id(info);
    if (!id) continue;
    if (const char* exe = g_app_info_get_executable(info)) {
      // Only base names are compared: an entry that runs /usr/bin/player matches the binary
      // "player".
      GString_ base(g_path_get_basename(exe));
      if (binary == base.get()) found = strip_desktop(id);
    }
    if (!found && G_IS_DESKTOP_APP_INFO(info)) {
      const char* wm_class = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info));
      if (wm_class && g_ascii_strcasecmp(wm_class, binary.c_str()) == 0) found = strip_desktop(id);
    }
  }
  // Frees the entries along with the list; `found` is a copy and does not depend on them.
  g_list_free_full(all, g_object_unref);
  return found;
}

std::optional<std::string> icon_png(const std::optional<std::string>& desktop_id,
                                    const std::optional<std::string>& icon_name) {
  GPtr<GIcon> icon;
  if (desktop_id) {
    GPtr<GDesktopAppInfo> info(g_desktop_app_info_new((*desktop_id + ".desktop").c_str()));
    if (info) {
      // GIO only lends the icon, so a reference is taken to keep it alive once `info` is released.
      if (GIcon* app_icon = g_app_info_get_icon(G_APP_INFO(info.get()))) icon.reset(G_ICON(g_object_ref(app_icon)));
    }
  }
  if (!icon && icon_name) icon.reset(g_themed_icon_new(icon_name->c_str()));
  if (!icon) return std::nullopt;

  constexpr int kSize = 64;
  GPtr<GdkPixbuf> pixbuf;
  if (G_IS_FILE_ICON(icon.get())) {
    // An icon file without a local path gives null here, which ends as nullopt.
    GString_ path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon.get()))));
    if (path) pixbuf.reset(gdk_pixbuf_new_from_file_at_scale(path.get(), kSize, kSize, FALSE, nullptr));
  } else {
    // A private theme: safe off the main thread and independent of any display.
    GPtr<GtkIconTheme> theme(gtk_icon_theme_new());
    GPtr<GtkIconInfo> info(gtk_icon_theme_lookup_by_gicon(theme.get(), icon.get(), kSize, GTK_ICON_LOOKUP_FORCE_SIZE));
    if (info) pixbuf.reset(gtk_icon_info_load_icon(info.get(), nullptr));
  }
  if (!pixbuf) return std::nullopt;
  if (gdk_pixbuf_get_width(pixbuf.get()) != kSize || gdk_pixbuf_get_height(pixbuf.get()) != kSize) {
    pixbuf.reset(gdk_pixbuf_scale_simple(pixbuf.get(), kSize, kSize, GDK_INTERP_BILINEAR));
    if (!pixbuf) return std::nullopt;
  }
  gchar* data = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &data, &size, "png", nullptr, nullptr)) return std::nullopt;
  // PNG data contains zero bytes, so the copy goes by length.
  std::string png(data, size);
  g_free(data);
  return png;
}

}  // namespace hushwave::platform::linux_pulse
