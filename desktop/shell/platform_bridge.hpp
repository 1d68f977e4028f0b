#pragma once
// The complete contract between the shell core and a platform (today GTK 3 and WebKitGTK in
// shell/gtk/). Both directions are pure interfaces, so a platform that leaves a duty out does
// not compile:
//   - `PlatformBridge`: what the platform does for the shell. `run_shell` (shell_run.hpp) drives
//     the start, the event loop and the end through it, in the one order every platform shares;
//     the shell's commands reach the page and the person through the rest.
//   - `PlatformClient`: what the shell offers the platform, the only part of the shell a
//     platform sees. The platform tells it of every call, page reset and drop as it happens.
// A platform provides `make_platform`, which the start-up calls.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/embedded_assets.hpp"
#include "context/icon_pixels.hpp"
#include "context/package_details.hpp"
#include "context/window_settings.hpp"
#include "shell/call_wire.hpp"
#include "shell/group_services.hpp"
#include "shell/init_script.hpp"
#include "shell/menu_model.hpp"
#include "shell/page_callback.hpp"

namespace wickmere {

enum class CallDisposition {
  Dropped,     // wrong invocation key: never answered
  Answered,    // refused or answered at once
  Dispatched,  // the answer follows from the run time
};

// Called on the main thread, exactly once for every call that is not dropped.
using AnswerSink = std::function<void(CallAnswer)>;

// What the shell offers the platform. Main thread.
class PlatformClient {
 public:
  virtual ~PlatformClient() = default;
  // A call from the page, from either road: the private scheme (a POST to `kCallPathPrefix`,
  // answered with `encode_answer`'s header, content type and body) or the script-message
  // handler `kScriptMessageHandlerName` (`{invokeKey, cmd, headers, contentType, body}`,
  // answered by reply). A dropped call is never answered; the platform holds it rather than
  // failing it, so the page does not retry another way.
  virtual CallDisposition handle_call(IncomingCall call, AnswerSink answer) = 0;
  // The page in this window has gone: a new page committed, or the window closed.
  virtual void page_reset(std::string_view windowLabel) = 0;
  // Files or folders were dropped on the window's page.
  virtual void files_dropped(std::string_view windowLabel, std::vector<std::filesystem::path> paths) = 0;
  // The page's files, for every request on the private scheme that is not a call; none when the
  // application has none.
  virtual const kestrune::EmbeddedAssets* page_assets() const = 0;
  // Every window's menu bar, and what its items need: the About panel's name and version, and
  // the Quit item's way out.
  virtual const MenuBarModel& menu_bar() const = 0;
  virtual const kestrune::PackageDetails& package_details() const = 0;
  virtual void request_exit(int code) = 0;
};

// What the platform does for the shell.
class PlatformBridge {
 public:
  virtual ~PlatformBridge() = default;

  // --- The start and the end, main thread, called by `run_shell` in this order ---
  // Takes the display and sets the windows' default icon. The error ends the start.
  virtual std::expected<void, std::string> start(const std::optional<kestrune::IconPixels>& defaultIcon) = 0;
  // Ends the event loop (as `end_event_loop`) whenever the descriptor becomes readable.
  virtual void watch_quit_signals(int fd) = 0;
  // Serves the private scheme `kScheme`: calls go to `PlatformClient::handle_call`, every
  // other request is answered from `PlatformClient::page_assets` under `kPageOrigin`.
  virtual void serve_scheme() = 0;
  // Opens a window as its settings say, its view loading the page at `kPageOrigin` (or the
  // address the settings give). The init scripts run at document start in pages of the
  // application's own origin only (`is_app_page`), never in a page from elsewhere; the
  // script-message road is open in its view. The window reports page resets and drops, and
  // its closing: when the last window closes, the event loop ends.
  virtual std::expected<void, std::string> open_window(const kestrune::WindowSettings& settings,
                                                       const std::vector<InitScript>& initScripts) = 0;
  // Runs the event loop until `end_event_loop`.
  virtual void run_event_loop() = 0;
  // After the loop: closes every open dialog, each answered as closed.
  virtual void close_dialogs() = 0;
  // After the exit hooks: closes the windows and lets what that set off finish.
  virtual void close_windows() = 0;

  // --- While the loop runs ---
  // Any thread. Tasks run on the main thread in the order they were posted.
  virtual void post_to_main(std::function<void()> task) = 0;
  // Main thread. Runs the page callback in the window's page with the data as JSON text, handed
  // to the page as it stands; a window that is gone is skipped.
  virtual void run_page_callback_text(std::string_view windowLabel, CallbackId callback,
                                      const std::string& data) = 0;
  // Main thread. Ends the event loop (the quit shortcut, the shell's own request); `run_shell`
  // then goes on with the end.
  virtual void end_event_loop() = 0;
  // Main thread. A dialog over the window; `done` runs once, on the main thread, also when the
  // window is gone (at once, as closed) or the loop ends (as closed).
  virtual void show_message(std::string_view windowLabel, MessageBoxRequest request,
                            std::function<void(MessageBoxAnswer)> done) = 0;
  virtual void show_file_panel(std::string_view windowLabel, FilePanelRequest request,
                               std::function<void(FilePanelAnswer)> done) = 0;
};

// The platform of this build, serving `shell`, which outlives it.
std::unique_ptr<PlatformBridge> make_platform(PlatformClient& shell);

}  // namespace wickmere
