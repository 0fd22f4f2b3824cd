/*
 * Asks where to save a file without blocking: ask() returns once the dialog is shown, and the
 * answer arrives later through `done`. The dialog and the heap-allocated Pending outlive ask(),
 * and on_response() releases both.
 */
#include "platform/linux/gtk_save_dialog.h"

#include <gtk/gtk.h>

#include <utility>

namespace hushwave::platform::linux_gtk {
namespace {

struct Pending {
  std::function<void(std::optional<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // Stays empty on cancel, and also when the chosen place has no local file name.
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = file;
      g_free(file);
    }
  }
  // Drops the reference from creation, which kept the dialog alive until now; the path is already
  // copied out.
  g_object_unref(dialog);
  pending->done(std::move(path));
}

class GtkSaveDialog final : public SaveDialog {
 public:
  void ask(const std::string& file_name, std::function<void(std::optional<std::string>)> done) override {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new("Save the cover", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // The user confirms in the dialog before an existing file is replaced.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    const gchar* music = g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
    // The music folder may be unset, in which case the dialog starts in the home directory.
    gtk_file_chooser_set_current_folder(chooser, music ? music : g_get_home_dir());
    gtk_file_chooser_set_current_name(chooser, file_name.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }
};

}  // namespace

std::unique_ptr<SaveDialog> make_save_dialog() { return std::make_unique<GtkSaveDialog>(); }

}  // namespace hushwave::platform::linux_gtk
