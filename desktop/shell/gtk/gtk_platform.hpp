#pragma once
// Inside the GTK layer: the platform object and the windows it owns.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ref.hpp"
#include "shell/gtk/platform_watcher.hpp"
#include "shell/platform_bridge.hpp"

namespace wickmere::gtk {

class GtkPlatform;

struct AppWindow {
  GtkPlatform* platform = nullptr;
  std::string label;
  GtkWindow* window = nullptr;  // owned by GTK's list of toplevels until destroyed
  WebKitWebView* view = nullptr;
  bool fullscreen = false;
  // Calls dropped for a wrong invocation key are never answered; they are held here until the
  // window goes, so WebKit does not fail them (which would make the page retry another way).
  // Only the newest few are held: a page that keeps sending them cannot grow this without end.
  std::deque<SchemeRequestRef> heldRequests;
  std::deque<ReplyRef> heldReplies;
};

inline constexpr std::size_t kHeldDroppedCalls = 64;

// Tasks posted from any thread run on the main thread in the order they were posted.
class MainQueue {
 public:
  void post(std::function<void()> task);

 private:
  static gboolean drain(gpointer self);
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_tasks;
  bool m_scheduled = false;
};

// A dialog on screen, closed (and answered as closed) when the loop ends.
struct OpenDialog {
  std::uint64_t id = 0;
  std::function<void()> close;
};

class GtkPlatform final : public PlatformBridge {
 public:
  explicit GtkPlatform(PlatformClient& client) : m_client(client) {}

  // PlatformBridge: the start and the end
  std::expected<void, std::string> start(const std::optional<kestrune::IconPixels>& defaultIcon) override;
  void watch_quit_signals(int fd) override;
  void serve_scheme() override;
  std::expected<void, std::string> open_window(const kestrune::WindowSettings& settings,
                                               const std::vector<InitScript>& initScripts) override;  // app_window.cpp
  void run_event_loop() override;
  void close_dialogs() override;
  void close_windows() override;
  // PlatformBridge: while the loop runs
  void post_to_main(std::function<void()> task) override { m_queue.post(std::move(task)); }
  void run_page_callback_text(std::string_view windowLabel, CallbackId callback,
                              const std::string& data) override;
  void end_event_loop() override;
  void show_message(std::string_view windowLabel, MessageBoxRequest request,
                    std::function<void(MessageBoxAnswer)> done) override;  // dialogs.cpp
  void show_file_panel(std::string_view windowLabel, FilePanelRequest request,
                       std::function<void(FilePanelAnswer)> done) override;  // dialogs.cpp

  PlatformClient& client() { return m_client; }
  AppWindow* find_window(std::string_view label);
  AppWindow* find_window(WebKitWebView* view);
  void window_destroyed(AppWindow* window);

  // The two roads of a call (call_roads.cpp).
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer window);

  // Dialogs on screen (dialogs.cpp).
  std::uint64_t add_open_dialog(OpenDialog dialog);
  void remove_open_dialog(std::uint64_t id);

 private:
  void serve_asset(WebKitURISchemeRequest* request);
  void receive_scheme_call(WebKitURISchemeRequest* request, std::string command);

  PlatformClient& m_client;
  MainQueue m_queue;
  WebKitWebContext* m_webContext = nullptr;
  std::vector<std::unique_ptr<AppWindow>> m_windows;
  std::vector<OpenDialog> m_dialogs;
  std::uint64_t m_nextDialogId = 1;
  bool m_loopRunning = false;
  bool m_tearingDown = false;
};

// The menu bar of one window (menu_bar.cpp).
GtkWidget* build_menu_bar(AppWindow& window, const MenuBarModel& model, GtkAccelGroup* accelerators);

}  // namespace wickmere::gtk
