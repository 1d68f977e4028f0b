// One window: the GTK window from its settings, its menu bar, and its web view with the init
// scripts, the script-message channel and the page.
#include <filesystem>
#include <limits>

#include "shell/gtk/gtk_platform.hpp"

namespace wickmere::gtk {

namespace {

std::string window_address(const kestrune::WindowUrl& url) {
  if (url.kind != kestrune::WindowUrl::Kind::AppPage) return url.value;
  std::string_view path = url.value;
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(kPageOrigin) + "/" + std::string(path);
}

int to_pixels(double value) {
  if (!(value > 0)) return 0;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

// Menu accelerators would otherwise take keys such as Ctrl+C or Ctrl+A before the focused web
// view sees them. The page gets every key first; only what it leaves unhandled (WebKit sends
// that back to the window) reaches the accelerators and mnemonics.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  auto* window = GTK_WINDOW(widget);
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  gtk_window_activate_key(window, event);
  return TRUE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<AppWindow*>(data)->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<AppWindow*>(data);
  window->platform->window_destroyed(window);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new page replaces the old one: its event listeners went with it.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* window = static_cast<AppWindow*>(data);
    window->platform->client().page_reset(window->label);
  }
}

// Files and folders dropped on the view: the groups hear of them (the file scope takes them in)
// before the page gets its own drop event.
void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer user) {
  auto* window = static_cast<AppWindow*>(user);
  GTextArray uris(gtk_selection_data_get_uris(data));
  if (!uris) return;
  std::vector<std::filesystem::path> paths;
  for (gchar** uri = uris.get(); *uri != nullptr; ++uri) {
    GText path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  if (!paths.empty()) window->platform->client().files_dropped(window->label, std::move(paths));
}

// The settings' sizes are the web view's, the page's own area: the menu bar comes on top.
void apply_content_size(AppWindow& window, const kestrune::WindowSettings& settings, GtkWidget* menuBar) {
  int menuHeight = 0;
  gtk_widget_show_all(menuBar);
  gtk_widget_get_preferred_height(menuBar, nullptr, &menuHeight);
  gtk_window_set_default_size(window.window, to_pixels(settings.width), to_pixels(settings.height) + menuHeight);
  GdkGeometry geometry{};
  int hints = 0;
  if (settings.minWidth || settings.minHeight) {
    geometry.min_width = to_pixels(settings.minWidth.value_or(0));
    geometry.min_height = to_pixels(settings.minHeight.value_or(0)) + menuHeight;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (settings.maxWidth || settings.maxHeight) {
    geometry.max_width = settings.maxWidth ? to_pixels(*settings.maxWidth) : std::numeric_limits<int>::max();
    geometry.max_height = settings.maxHeight ? to_pixels(*settings.maxHeight) + menuHeight : std::numeric_limits<int>::max();
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) {
    gtk_window_set_geometry_hints(window.window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
}

}  // namespace

std::expected<void, std::string> GtkPlatform::open_window(const kestrune::WindowSettings& settings,
                                                          const std::vector<InitScript>& initScripts) {
  if (find_window(settings.label) != nullptr) {
    return std::unexpected("a window with the label `" + settings.label + "` already exists");
  }
  auto owned = std::make_unique<AppWindow>();
  AppWindow* window = owned.get();
  window->platform = this;
  window->label = settings.label;

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window->window = GTK_WINDOW(widget);
  gtk_window_set_title(window->window, settings.title.empty() ? "Wickmere App" : settings.title.c_str());
  gtk_window_set_resizable(window->window, settings.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window->window, settings.decorations ? TRUE : FALSE);

  auto accelerators = Owned<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(window->window, accelerators.get());

  // The web view: init scripts at document start, before the page's own script, and the
  // script-message channel that the call script falls back to. The scripts (and with them the
  // invocation key) go only into pages of the application's own origin, never into a page the
  // view may have been taken to elsewhere.
  auto contentManager = Owned<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const std::string appPages = std::string(kPageOrigin) + "/*";
  const char* const allowList[] = {appPages.c_str(), nullptr};
  for (const InitScript& script : initScripts) {
    auto userScript = UserScriptRef::adopt(webkit_user_script_new(
        script.text.c_str(),
        script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr));
    webkit_user_content_manager_add_script(contentManager.get(), userScript.get());
  }
  const std::string handlerName(kScriptMessageHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(contentManager.get(), handlerName.c_str(),
                                                                         nullptr);
  g_signal_connect(contentManager.get(), ("script-message-with-reply-received::" + handlerName).c_str(),
                   G_CALLBACK(&GtkPlatform::on_script_message), window);

  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_webContext,
                                              "user-content-manager", contentManager.get(), nullptr));
  g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window);
  g_signal_connect(window->view, "drag-data-received", G_CALLBACK(on_drag_data_received), window);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* menuBar = build_menu_bar(*window, m_client.menu_bar(), accelerators.get());
  gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(window->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(widget), box);
  apply_content_size(*window, settings, menuBar);

  g_signal_connect(widget, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), window);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), window);

  m_windows.push_back(std::move(owned));
  if (PlatformWatcher* watcher = platform_watcher()) watcher->window_opened(window->label, window->view);
  webkit_web_view_load_uri(window->view, window_address(settings.url).c_str());
  if (settings.visible) {
    gtk_widget_show_all(widget);
    gtk_widget_grab_focus(GTK_WIDGET(window->view));
  } else {
    gtk_widget_show_all(box);
  }
  return {};
}

}  // namespace wickmere::gtk
