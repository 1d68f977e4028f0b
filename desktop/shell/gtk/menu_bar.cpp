// The menu bar of a window, made from the shell's menu model. Command maps to Control here,
// Option to Alt. "Services" and "Hide Others" have no counterpart on this desktop and do
// nothing.
#include "shell/gtk/gtk_platform.hpp"

namespace wickmere::gtk {

namespace {

// One per menu item, created when the bar is built and deleted by free_action when its handler's
// closure goes.
struct ItemAction {
  AppWindow* window;
  MenuAction action;
};

void execute_editing(AppWindow& window, const char* command) {
  if (window.view != nullptr) webkit_web_view_execute_editing_command(window.view, command);
}

void show_about(AppWindow& window) {
  const auto& details = window.platform->client().package_details();
  const std::string version = details.packageVersion.to_string();
  gtk_show_about_dialog(window.window, "program-name", details.displayName.c_str(), "version",
                        version.c_str(), nullptr);
}

void on_activate(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<ItemAction*>(data);
  AppWindow& window = *item->window;
  switch (item->action) {
    case MenuAction::About:
      show_about(window);
      break;
    case MenuAction::Hide:
      // Every visible toplevel is iconified, not only this window; g_list_delete_link frees the
      // list link by link as the walk goes.
      for (GList* top = gtk_window_list_toplevels(); top != nullptr; top = g_list_delete_link(top, top)) {
        if (gtk_widget_get_visible(GTK_WIDGET(top->data))) gtk_window_iconify(GTK_WINDOW(top->data));
      }
      break;
    case MenuAction::Quit:
      // The client is asked to exit with code 0 rather than the loop being ended here.
      window.platform->client().request_exit(0);
      break;
    case MenuAction::CloseWindow:
      // Closes as the title-bar close button would, so the window's own close handling still runs.
      gtk_window_close(window.window);
      break;
    case MenuAction::Undo:
      execute_editing(window, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case MenuAction::Redo:
      execute_editing(window, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case MenuAction::Cut:
      execute_editing(window, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case MenuAction::Copy:
      execute_editing(window, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case MenuAction::Paste:
      execute_editing(window, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case MenuAction::SelectAll:
      execute_editing(window, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case MenuAction::ToggleFullScreen:
      // Which way to switch comes from the window's fullscreen flag, not from asking GTK.
      if (window.fullscreen) {
        gtk_window_unfullscreen(window.window);
      } else {
        gtk_window_fullscreen(window.window);
      }
      break;
    case MenuAction::Minimize:
      gtk_window_iconify(window.window);
      break;
    case MenuAction::Zoom:
      // Zoom toggles between maximized and normal size.
      if (gtk_window_is_maximized(window.window)) {
        gtk_window_unmaximize(window.window);
      } else {
        gtk_window_maximize(window.window);
      }
      break;
    case MenuAction::Services:
    case MenuAction::HideOthers:
    case MenuAction::None:
      break;
  }
}

void free_action(gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }

GdkModifierType modifiers(const Shortcut& shortcut) {
  int mask = 0;
  // Command and Control both become Control, so Command+Shift+S reads Control+Shift+S, and a
  // shortcut with both still gives a single Control; Option becomes Alt (MOD1).
  if (shortcut.command || shortcut.control) mask |= GDK_CONTROL_MASK;
  if (shortcut.option) mask |= GDK_MOD1_MASK;
  if (shortcut.shift) mask |= GDK_SHIFT_MASK;
  return static_cast<GdkModifierType>(mask);
}

}  // namespace

GtkWidget* build_menu_bar(AppWindow& window, const MenuBarModel& model, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Submenu& submenu : model.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(menu_text_with_mnemonic(submenu.title, '_').c_str());
    GtkWidget* menu = gtk_menu_new();
    // One accelerator group is shared by every menu of the bar, so all shortcuts live in it.
    gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
    for (const MenuItem& item : submenu.items) {
      if (item.separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* entry = gtk_menu_item_new_with_mnemonic(menu_text_with_mnemonic(item.text, '_').c_str());
      // The window pointer is the one the bar is built for; the ItemAction is freed with the
      // closure.
      g_signal_connect_data(entry, "activate", G_CALLBACK(on_activate), new ItemAction{&window, item.action},
                            free_action, GConnectFlags{});
      if (item.shortcut) {
        // The shortcut's key is a Unicode character turned into a key value; GTK_ACCEL_VISIBLE
        // shows it beside the item's label.
        gtk_widget_add_accelerator(entry, "activate", accelerators, gdk_unicode_to_keyval(item.shortcut->key),
                                   modifiers(*item.shortcut), GTK_ACCEL_VISIBLE);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

}  // namespace wickmere::gtk
