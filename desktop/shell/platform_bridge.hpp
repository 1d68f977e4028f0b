#pragma once
// The complete contract between the shell core and a platform (today GTK 3 and WebKitGTK in
// shell/gtk/; a macOS port replaces that folder alone).
//
// What the shell asks of the platform is the virtual interface below. What the platform does
// with the shell, in this order, is:
//   1. `run_event_loop(shell)`: attach itself (`Shell::attach_platform`), open every configured
//      window (`Shell::configuration()`), each with a web view whose address is the page origin
//      `kPageOrigin`.
//   2. Serve the private scheme `kScheme`: POSTs to `kCallPathPrefix` are calls, handed over as
//      an `IncomingCall` to `Shell::handle_call` and answered with `encode_answer`'s header,
//      content type and body; every other request is the page (`answer_asset_request`).
//   3. The fallback road: a script-message handler named `kScriptMessageHandlerName` whose
//      messages become `IncomingCall`s the same way, answered by reply.
//   4. Inject `Shell::init_scripts()` at document start, into pages of the application's own
//      origin only (`is_app_page`).
//   5. Report a page going away (`Shell::page_reset`) and files dropped on a window
//      (`Shell::files_dropped`).
//   6. Call `Shell::finish_setup` once the windows exist; end the loop when the last window
//      closes, on the quit shortcut, when the shell asks, and when `quit_signal_fd()` becomes
//      readable (SIGTERM, SIGINT, SIGHUP); then close open dialogs, call `Shell::exit_hooks`,
//      run `Shell::relaunch_program` when a relaunch was asked for, and end the process with
//      `Shell::exit_code()`.
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/group_services.hpp"
#include "shell/page_callback.hpp"

namespace wickmere {

class PlatformBridge {
 public:
  virtual ~PlatformBridge() = default;
  // Any thread. Tasks run on the main thread in the order they were posted.
  virtual void post_to_main(std::function<void()> task) = 0;
  // Main thread. Runs the page callback in the window's page; a window that is gone is skipped.
  virtual void run_page_callback(std::string_view windowLabel, CallbackId callback, const PageCallbackData& data) = 0;
  // Main thread. The same with the data as JSON text, handed to the page as it stands.
  virtual void run_page_callback_text(std::string_view windowLabel, CallbackId callback,
                                      const std::string& data) {
    run_page_callback(windowLabel, callback, PageCallbackData::parse(data));
  }
  // Main thread. Ends the event loop; the platform then closes dialogs, runs the exit hooks and
  // ends the process (see the last point above).
  virtual void end_event_loop() = 0;
  // Main thread. A dialog over the window; `done` runs once, on the main thread, also when the
  // window is gone (at once, as closed) or the loop ends (as closed).
  virtual void show_message(std::string_view windowLabel, MessageBoxRequest request,
                            std::function<void(MessageBoxAnswer)> done) = 0;
  virtual void show_file_panel(std::string_view windowLabel, FilePanelRequest request,
                               std::function<void(FilePanelAnswer)> done) = 0;
};

}  // namespace wickmere
