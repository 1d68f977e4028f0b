/*
 * Lets test programs see and answer what the GTK platform shows. A `Driver` registered as the
 * `PlatformWatcher` records each open window's web view by label and each dialog on screen by id.
 * `shown_dialogs` describes every recorded dialog by reading the live GTK widgets, in id order.
 * `answer_dialog` acts on the lowest-id dialog: it clicks a message button, emits close, closes
 * the window, or answers a file chooser. The maps fill only through watcher callbacks, so
 * `install_platform_driver` has to run before the windows and dialogs it should see appear.
 */
#include "platform_driver.hpp"

#include <map>
#include <string>

#include "shell/gtk/gobject_ref.hpp"
#include "shell/gtk/platform_watcher.hpp"

namespace wickmere::gtk::testing {

namespace {

// Each underscore that has a character after it is dropped and that character is kept, so "C_lose"
// gives "Close" and "a__b" gives "a_b". A trailing underscore stays, and a null label gives "".
std::string without_mnemonic(const char* label) {
  std::string plain;
  for (const char* c = label; c != nullptr && *c != '\0'; ++c) {
    if (*c == '_' && c[1] != '\0') ++c;
    plain += *c;
  }
  return plain;
}

// `g_object_get` hands back a copy of a string property that the caller must free, so it is held
// in `GText`. A property with no value gives "".
std::string text_property(gpointer object, const char* name) {
  gchar* value = nullptr;
  g_object_get(object, name, &value, nullptr);
  const GText owned(value);
  return owned ? std::string(owned.get()) : std::string();
}

// Without a portal the native panel shows a file chooser dialog of its own; a test answers that
// one, so the panel's own response handling runs.
GtkDialog* visible_file_chooser_dialog() {
  GtkDialog* found = nullptr;
  const GListRef toplevels(gtk_window_list_toplevels());
  // If several visible file chooser dialogs are listed, the last one in the toplevel list wins.
  for (GList* item = toplevels.get(); item != nullptr; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_DIALOG(item->data);
    }
  }
  return found;
}

ShownDialog describe_message(GtkDialog* dialog, std::size_t buttons) {
  ShownDialog shown;
  shown.kind = "message";
  shown.title =
      gtk_window_get_title(GTK_WINDOW(dialog)) != nullptr ? gtk_window_get_title(GTK_WINDOW(dialog)) : "";
  shown.heading = text_property(dialog, "text");
  shown.text = text_property(dialog, "secondary-text");
  for (std::size_t index = 0; index < buttons; ++index) {
    // Labels are gathered for response ids 0 to `buttons` - 1 in that order. An id with no button
    // is skipped, so the list can be shorter than `buttons`.
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, static_cast<gint>(index));
    if (button != nullptr) shown.buttons.push_back(without_mnemonic(gtk_button_get_label(GTK_BUTTON(button))));
  }
  return shown;
}

bool reply_to_message(GtkDialog* dialog, const ShownDialog& shown, const DialogReply& reply) {
  using Kind = DialogReply::Kind;
  switch (reply.kind) {
    case Kind::Button:
      // The first button whose mnemonic-free label equals the reply's is clicked, and that emits
      // its response as a real click would. If no label matches, the result is false and nothing
      // happens.
      for (std::size_t index = 0; index < shown.buttons.size(); ++index) {
        if (shown.buttons[index] == reply.button) {
          gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, static_cast<gint>(index))));
          return true;
        }
      }
      return false;
    case Kind::Escape:
      // The signal that GTK binds to the Escape key.
      g_signal_emit_by_name(dialog, "close");
      return true;
    case Kind::Closed:
      // This acts like the window's close button, so the dialog's own delete handling runs.
      gtk_window_close(GTK_WINDOW(dialog));
      return true;
    // Replies meant for file panels do not fit a message box and end in false.
    case Kind::Choose:
    case Kind::Cancel:
      break;
  }
  return false;
}

ShownDialog describe_panel(GtkFileChooser* chooser, bool save) {
  ShownDialog shown;
  shown.kind = save ? "save" : "open";
  if (GtkDialog* dialog = visible_file_chooser_dialog()) {
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    // Through a portal there is no GTK dialog, so the title stays "".
    shown.title = title != nullptr ? title : "";
  }
  if (const GText folder{gtk_file_chooser_get_current_folder(chooser)}) shown.folder = folder.get();
  if (save) {
    if (const GText name{gtk_file_chooser_get_current_name(chooser)}) shown.proposedName = name.get();
  }
  const GSListRef filters(gtk_file_chooser_list_filters(chooser));
  for (GSList* item = filters.get(); item != nullptr; item = item->next) {
    const char* name = gtk_file_filter_get_name(GTK_FILE_FILTER(item->data));
    // An unnamed filter still gets an entry, "", so positions match the chooser's filter list.
    shown.filters.emplace_back(name != nullptr ? name : "");
  }
  return shown;
}

bool reply_to_panel(const DialogOnScreen& panel, const DialogReply& reply) {
  using Kind = DialogReply::Kind;
  // Cancel keeps this response. Escape and Closed switch to the delete-event response.
  gint response = GTK_RESPONSE_CANCEL;
  switch (reply.kind) {
    case Kind::Choose:
      if (reply.paths.empty()) return false;
      // The chosen paths are the answer as given: the panel's widgets settle a typed folder
      // in the background, and the keyboard test covers them.
      panel.choose(reply.paths);
      return true;
    case Kind::Cancel:
      break;
    case Kind::Escape:
    case Kind::Closed:
      response = GTK_RESPONSE_DELETE_EVENT;
      break;
    case Kind::Button:
      return false;
  }
  if (GtkDialog* dialog = visible_file_chooser_dialog()) {
    // Closing the window makes GTK deliver the delete-event response itself. Other responses are
    // sent with `gtk_dialog_response`.
    if (response == GTK_RESPONSE_DELETE_EVENT) {
      gtk_window_close(GTK_WINDOW(dialog));
    } else {
      gtk_dialog_response(dialog, response);
    }
  } else {
    // With no GTK dialog on screen, the native panel is hidden and its "response" signal emitted
    // by hand so its handlers still run.
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(panel.panel));
    g_signal_emit_by_name(panel.panel, "response", response);
  }
  return true;
}

ShownDialog describe(const DialogOnScreen& dialog) {
  if (dialog.kind == DialogOnScreen::Kind::Message) return describe_message(dialog.messageBox, dialog.buttons);
  // Every kind other than Message is treated as a file panel, and Save alone picks the save
  // layout.
  return describe_panel(GTK_FILE_CHOOSER(dialog.panel), dialog.kind == DialogOnScreen::Kind::Save);
}

// What the platform has on screen, as it tells it; ids grow, so the map keeps the oldest first.
class Driver final : public PlatformWatcher {
 public:
  void window_opened(std::string_view label, WebKitWebView* view) override { views[std::string(label)] = view; }
  void window_closed(std::string_view label) override { views.erase(std::string(label)); }
  // A dialog shown again under an id already recorded replaces the stored entry.
  void dialog_shown(const DialogOnScreen& dialog) override { dialogs[dialog.id] = dialog; }
  void dialog_gone(std::uint64_t id) override { dialogs.erase(id); }

  // The transparent `std::less<>` lets `find_web_view` look up by `string_view` without building a
  // `std::string`.
  std::map<std::string, WebKitWebView*, std::less<>> views;
  std::map<std::uint64_t, DialogOnScreen> dialogs;
};

Driver& driver() {
  // Built on first use and kept to process end, so the pointer handed to `set_platform_watcher`
  // stays valid.
  static Driver instance;
  return instance;
}

}  // namespace

void install_platform_driver() { set_platform_watcher(&driver()); }

WebKitWebView* find_web_view(std::string_view windowLabel) {
  auto found = driver().views.find(windowLabel);
  return found == driver().views.end() ? nullptr : found->second;
}

std::vector<ShownDialog> shown_dialogs() {
  std::vector<ShownDialog> shown;
  for (const auto& [id, dialog] : driver().dialogs) shown.push_back(describe(dialog));
  return shown;
}

bool answer_dialog(const DialogReply& reply) {
  // With no dialog recorded there is nothing to answer.
  if (driver().dialogs.empty()) return false;
  // Answering takes the dialog off the list, so it is copied first.
  const DialogOnScreen oldest = driver().dialogs.begin()->second;
  if (oldest.kind == DialogOnScreen::Kind::Message) {
    // The message box is described again here so the labels matched are the ones on screen now.
    return reply_to_message(oldest.messageBox, describe_message(oldest.messageBox, oldest.buttons), reply);
  }
  return reply_to_panel(oldest, reply);
}

}  // namespace wickmere::gtk::testing
