/*
 * Sets up GTK and the default window icon, registers the private scheme with the default web
 * context, and runs the GTK main loop until end_event_loop quits it, whether from a quit signal on
 * a file descriptor, the last window closing or a direct call. MainQueue carries tasks from any
 * thread onto the main loop through one idle source at a time. Dialogs on screen are kept in
 * m_dialogs with a close action each, so close_dialogs can answer them all. m_loopRunning and
 * m_tearingDown are shared by these steps and by the dialog code, which refuses new dialogs once
 * either says the loop is over.
 */
#include "shell/gtk/gtk_platform.hpp"

#include <glib-unix.h>
#include <unistd.h>

namespace wickmere::gtk {

namespace {
PlatformWatcher* g_watcher = nullptr;

void set_default_window_icon(const std::optional<kestrune::IconPixels>& icon) {
  // The pixels must cover width × height × 4 bytes, computed in size_t; a 16×16 icon needs 1024,
  // and fewer leaves the default icon unset.
  if (!icon || icon->rgbaPixels.size() < std::size_t{icon->pixelWidth} * icon->pixelHeight * 4) return;
  // The pixels are constant data of the program; the picture only reads them.
  auto* pixels = const_cast<guchar*>(icon->rgbaPixels.data());
  // No destroy function is given, so the pixbuf never frees the pixels; Owned drops this
  // function's reference on return.
  auto pixbuf = Owned<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->pixelWidth),
      static_cast<int>(icon->pixelHeight), static_cast<int>(icon->pixelWidth * 4), nullptr, nullptr));
  gtk_window_set_default_icon(pixbuf.get());
}

// Draining the descriptor stops it from staying readable and firing again; returning CONTINUE
// keeps the watch for later signals.
gboolean on_quit_signal(gint fd, GIOCondition, gpointer self) {
  char drained[16];
  while (::read(fd, drained, sizeof(drained)) > 0) {
  }
  static_cast<GtkPlatform*>(self)->end_event_loop();
  return G_SOURCE_CONTINUE;
}
}  // namespace

void MainQueue::post(std::function<void()> task) {
  std::lock_guard lock(m_mutex);
  m_tasks.push_back(std::move(task));
  // m_scheduled keeps one idle source pending however many tasks arrive before it runs.
  if (!m_scheduled) {
    m_scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
  }
}

gboolean MainQueue::drain(gpointer self) {
  auto* queue = static_cast<MainQueue*>(self);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(queue->m_mutex);
    tasks.swap(queue->m_tasks);
    queue->m_scheduled = false;
  }
  for (auto& task : tasks) task();
  return G_SOURCE_REMOVE;
}

void set_platform_watcher(PlatformWatcher* watcher) { g_watcher = watcher; }

PlatformWatcher* platform_watcher() { return g_watcher; }

AppWindow* GtkPlatform::find_window(std::string_view label) {
  for (auto& window : m_windows) {
    if (window->label == label) return window.get();
  }
  return nullptr;
}

AppWindow* GtkPlatform::find_window(WebKitWebView* view) {
  for (auto& window : m_windows) {
    if (window->view == view) return window.get();
  }
  return nullptr;
}

void GtkPlatform::run_page_callback_text(std::string_view windowLabel, CallbackId callback,
                                         const std::string& data) {
  AppWindow* window = find_window(windowLabel);
  if (window == nullptr || window->view == nullptr) return;
  // data is pasted in as script text and must already be a JavaScript value: callback 7 with data
  // {"ok":true} gives runCallback(7,{"ok":true}), and nothing happens if the page has no
  // __wickmereIpc.
  std::string script =
      "window.__wickmereIpc&&window.__wickmereIpc.runCallback(" + std::to_string(callback) + "," + data + ")";
  webkit_web_view_evaluate_javascript(window->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkPlatform::end_event_loop() {
  if (m_loopRunning) {
    m_loopRunning = false;
    gtk_main_quit();
  }
}

void GtkPlatform::window_destroyed(AppWindow* window) {
  // Both need the label, so they run before the erase destroys the AppWindow.
  m_client.page_reset(window->label);
  if (g_watcher != nullptr) g_watcher->window_closed(window->label);
  std::erase_if(m_windows, [&](const auto& owned) { return owned.get() == window; });
  // Closing the last window ends the loop just as quitting does.
  if (m_windows.empty() && !m_tearingDown) end_event_loop();
}

std::uint64_t GtkPlatform::add_open_dialog(OpenDialog dialog) {
  // Ids start at 1 and only grow, so an id is never reused within a run.
  dialog.id = m_nextDialogId++;
  m_dialogs.push_back(std::move(dialog));
  return m_dialogs.back().id;
}

void GtkPlatform::remove_open_dialog(std::uint64_t id) {
  std::erase_if(m_dialogs, [&](const OpenDialog& dialog) { return dialog.id == id; });
  if (g_watcher != nullptr) g_watcher->dialog_gone(id);
}

void GtkPlatform::close_dialogs() {
  // Closing answers each dialog as closed, which takes it off the list.
  while (!m_dialogs.empty()) {
    // The entry is taken off before close runs, since closing answers the dialog and
    // remove_open_dialog then erases by id.
    auto close = std::move(m_dialogs.back().close);
    m_dialogs.pop_back();
    if (close) close();
  }
}

std::expected<void, std::string> GtkPlatform::start(const std::optional<kestrune::IconPixels>& defaultIcon) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));
  set_default_window_icon(defaultIcon);
  return {};
}

void GtkPlatform::watch_quit_signals(int fd) { g_unix_fd_add(fd, G_IO_IN, on_quit_signal, this); }

void GtkPlatform::serve_scheme() {
  m_webContext = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(m_webContext, std::string(kScheme).c_str(), &GtkPlatform::on_scheme_request,
                                         this, nullptr);
}

void GtkPlatform::run_event_loop() {
  // Set before gtk_main so end_event_loop called from inside the loop quits it.
  m_loopRunning = true;
  gtk_main();
}

void GtkPlatform::close_windows() {
  // Set first so window_destroyed does not end the loop and no new dialog opens; the loop below
  // ends only once each destroy has taken its window off m_windows.
  m_tearingDown = true;
  while (!m_windows.empty()) gtk_widget_destroy(GTK_WIDGET(m_windows.back()->window));
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace wickmere::gtk

namespace wickmere {

std::unique_ptr<PlatformBridge> make_platform(PlatformClient& shell) { return std::make_unique<gtk::GtkPlatform>(shell); }

}  // namespace wickmere
