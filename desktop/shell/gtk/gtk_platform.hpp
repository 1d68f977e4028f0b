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
#include "shell/shell.hpp"

namespace wickmere::gtk {

struct ScriptMessageReplyTraits {
  static void ref(void* reply) {
    webkit_script_message_reply_ref(static_cast<WebKitScriptMessageReply*>(reply));
  }
  static void unref(void* reply) {
    webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(reply));
  }
};
using ReplyRef = Owned<WebKitScriptMessageReply, ScriptMessageReplyTraits>;
using SchemeRequestRef = Owned<WebKitURISchemeRequest>;

class GtkPlatform;

struct AppWindow {
  GtkPlatform* platform = nullptr;
  std::string label;
  GtkWindow* window = nullptr;  // owned by GTK's list of toplevels until destroyed
  WebKitWebView* view = nullptr;
  bool fullscreen = false;
  // Calls dropped for a wrong invocation key are never answered; they are held here until the
  // window goes, so WebKit does not fail them (which would make the page retry another way).
  std::vector<SchemeRequestRef> heldRequests;
  std::vector<ReplyRef> heldReplies;
};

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

class GtkPlatform final : public PlatformBridge {
 public:
  explicit GtkPlatform(std::unique_ptr<Shell> shell);
  [[noreturn]] void run();

  void post_to_main(std::function<void()> task) override { m_queue.post(std::move(task)); }
  void run_page_callback(std::string_view windowLabel, CallbackId callback, const Json& data) override;
  void end_event_loop() override;

  Shell& shell() { return *m_shell; }
  AppWindow* find_window(std::string_view label);
  AppWindow* find_window(WebKitWebView* view);

  // Window life (app_window.cpp).
  std::expected<void, std::string> open_window(const kestrune::WindowSettings& settings);
  void window_destroyed(AppWindow* window);

  // The two roads of a call (call_channels.cpp).
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer window);

 private:
  void serve_asset(WebKitURISchemeRequest* request);
  void receive_scheme_call(WebKitURISchemeRequest* request, std::string command);

  std::unique_ptr<Shell> m_shell;
  MainQueue m_queue;
  WebKitWebContext* m_webContext = nullptr;
  std::vector<std::unique_ptr<AppWindow>> m_windows;
  bool m_loopRunning = false;
  bool m_tearingDown = false;
};

// The menu bar of one window (menu_bar.cpp).
GtkWidget* build_menu_bar(AppWindow& window, const MenuBarModel& model, GtkAccelGroup* accelerators);

}  // namespace wickmere::gtk
