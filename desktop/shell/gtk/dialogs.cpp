// Native dialogs over a window: a message box and the save/open panels. Each answers once, on
// the main thread; the page never waits on the main thread for them.
#include "shell/gtk/gtk_platform.hpp"

namespace wickmere::gtk {

namespace {

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// A button's label with its first letter as the keyboard mnemonic (Alt+O for "OK"), the way
// GTK's own stock labels read; an underscore of the label itself stays one.
std::string with_mnemonic(const std::string& label) {
  std::string marked = "_";
  for (char c : label) {
    marked += c;
    if (c == '_') marked += '_';
  }
  return marked;
}

// What a dialog on screen keeps until it answers.
template <class Answer>
struct Pending {
  GtkPlatform* platform = nullptr;
  std::uint64_t id = 0;
  std::function<void(Answer)> done;
  // An answer handed in by a platform watcher (`DialogOnScreen::choose`), in place of what the
  // dialog's widgets hold.
  std::optional<Answer> given{};

  // Answers once: from the dialog's response, or from the platform closing it at the end.
  void answer(Answer value) {
    platform->remove_open_dialog(id);
    if (auto finish = std::exchange(done, nullptr)) finish(std::move(value));
  }
};

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtkFilter = gtk_file_filter_new();  // the chooser takes it over
    gtk_file_filter_set_name(gtkFilter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      std::string pattern = extension == "*" ? "*" : "*." + extension;
      gtk_file_filter_add_pattern(gtkFilter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtkFilter);
  }
}

}  // namespace

void GtkPlatform::show_message(std::string_view windowLabel, MessageBoxRequest request,
                               std::function<void(MessageBoxAnswer)> done) {
  AppWindow* window = find_window(windowLabel);
  if (window == nullptr || m_tearingDown || !m_loopRunning) {
    done(std::nullopt);
    return;
  }
  // The title heads the box in bold, above the message, so it reads the same with or without a
  // window manager drawing the window's title bar.
  GtkWidget* dialog = gtk_message_dialog_new(
      window->window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(request.kind), GTK_BUTTONS_NONE, "%s", request.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  if (request.buttons.empty()) request.buttons.emplace_back("OK");
  for (std::size_t index = 0; index < request.buttons.size(); ++index) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), with_mnemonic(request.buttons[index]).c_str(),
                          static_cast<gint>(index));
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);

  auto* pending = new Pending<MessageBoxAnswer>{this, 0, std::move(done)};
  auto* box = GTK_DIALOG(dialog);
  pending->id = add_open_dialog(OpenDialog{0, [box] { gtk_dialog_response(box, GTK_RESPONSE_DELETE_EVENT); }});
  if (PlatformWatcher* watcher = platform_watcher()) {
    watcher->dialog_shown({pending->id, DialogOnScreen::Kind::Message, box, request.buttons.size(), nullptr, {}});
  }
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
        auto* pending = static_cast<Pending<MessageBoxAnswer>*>(data);
        // Escape, the close button and quitting all come here with a negative response.
        pending->answer(response >= 0 ? MessageBoxAnswer(static_cast<std::size_t>(response)) : std::nullopt);
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      pending, +[](gpointer data, GClosure*) { delete static_cast<Pending<MessageBoxAnswer>*>(data); },
      GConnectFlags{});
  gtk_widget_show_all(dialog);
}

void GtkPlatform::show_file_panel(std::string_view windowLabel, FilePanelRequest request,
                                  std::function<void(FilePanelAnswer)> done) {
  AppWindow* window = find_window(windowLabel);
  if (window == nullptr || m_tearingDown || !m_loopRunning) {
    done({});
    return;
  }
  const bool save = request.mode == FilePanelMode::Save;
  GtkFileChooserAction action = save                  ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
  auto native = Owned<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      request.title.empty() ? nullptr : request.title.c_str(), window->window, action, nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native.get()), TRUE);
  auto* chooser = GTK_FILE_CHOOSER(native.get());
  if (save) {
    // Replacing an existing file is asked about, as save panels do.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.proposedName.empty())
      gtk_file_chooser_set_current_name(chooser, request.proposedName.c_str());
  } else {
    gtk_file_chooser_set_select_multiple(chooser, request.multiple ? TRUE : FALSE);
  }
  gtk_file_chooser_set_create_folders(chooser, request.canCreateDirectories ? TRUE : FALSE);
  if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
  add_filters(chooser, request.filters);

  auto* pending = new Pending<FilePanelAnswer>{this, 0, std::move(done)};
  // The panel keeps itself alive while it is on screen (this function's reference is handed to
  // it); its response drops that reference.
  GtkFileChooserNative* panel = native.release();
  pending->id = add_open_dialog(OpenDialog{0, [panel] {
                                             // Hiding does not emit a response, so the closing
                                             // answer is given here.
                                             gtk_native_dialog_hide(GTK_NATIVE_DIALOG(panel));
                                             g_signal_emit_by_name(panel, "response", GTK_RESPONSE_DELETE_EVENT);
                                           }});
  if (PlatformWatcher* watcher = platform_watcher()) {
    auto choose = [panel, pending, save](std::vector<std::filesystem::path> paths) {
      if (paths.empty()) return;
      pending->given = save ? FilePanelAnswer{paths.front()} : std::move(paths);
      gtk_native_dialog_hide(GTK_NATIVE_DIALOG(panel));
      g_signal_emit_by_name(panel, "response", GTK_RESPONSE_ACCEPT);
    };
    watcher->dialog_shown({pending->id, save ? DialogOnScreen::Kind::Save : DialogOnScreen::Kind::Open, nullptr, 0,
                           panel, std::move(choose)});
  }
  g_signal_connect_data(
      panel, "response", G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
        auto* pending = static_cast<Pending<FilePanelAnswer>*>(data);
        FilePanelAnswer chosen;
        if (response == GTK_RESPONSE_ACCEPT && pending->given) {
          chosen = std::move(*pending->given);
        } else if (response == GTK_RESPONSE_ACCEPT) {
          GSListOfTexts names(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(self)));
          for (GSList* item = names.get(); item != nullptr; item = item->next) {
            chosen.emplace_back(static_cast<const char*>(item->data));
          }
        }
        pending->answer(std::move(chosen));
        auto release = Owned<GtkFileChooserNative>::adopt(GTK_FILE_CHOOSER_NATIVE(self));
      }),
      pending, +[](gpointer data, GClosure*) { delete static_cast<Pending<FilePanelAnswer>*>(data); },
      GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(panel));
}

}  // namespace wickmere::gtk
