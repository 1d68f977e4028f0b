#pragma once
// The shell core: built once from the application's groups and its context, then driven by the
// platform layer. Everything here is platform-free; the platform supplies the main thread, the
// page callbacks and the event loop through `PlatformBridge`.
#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.hpp"
#include "shell/call_wire.hpp"
#include "shell/channel.hpp"
#include "shell/command_group.hpp"
#include "shell/event_registry.hpp"
#include "shell/group_registry.hpp"
#include "shell/menu_model.hpp"
#include "shell/resource_table.hpp"
#include "shell/run_time.hpp"

namespace wickmere {

class PlatformBridge {
 public:
  virtual ~PlatformBridge() = default;
  // Any thread. Tasks run on the main thread in the order they were posted.
  virtual void post_to_main(std::function<void()> task) = 0;
  // Main thread. Runs the page callback in the window's page; a window that is gone is skipped.
  virtual void run_page_callback(std::string_view windowLabel, CallbackId callback, const Json& data) = 0;
  // Main thread. Ends the event loop; the platform then calls `Shell::exit_hooks`.
  virtual void end_event_loop() = 0;
};

// A script run in the page at document start, in the order the shell lists them.
struct InitScript {
  std::string text;
  bool mainFrameOnly = true;
};

enum class CallDisposition {
  Dropped,     // wrong invocation key: never answered
  Answered,    // refused or answered at once
  Dispatched,  // the answer follows from the run time
};

// Called on the main thread, exactly once for every call that is not dropped.
using AnswerSink = std::function<void(CallAnswer)>;

class Shell {
 public:
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // --- What command groups use (any thread unless said otherwise) ---
  const kestrune::PackageDetails& package_details() const { return m_context.packageDetails; }
  const kestrune::AppConfiguration& configuration() const { return m_context.configuration; }
  ResourceTable& resources(std::string_view windowLabel);
  // Sends the event to every listener in every window.
  void emit(std::string_view event, Json payload);
  // The channel a call's argument names, answering in the calling window.
  std::expected<Channel, std::string> channel(const Json& reference, std::string_view windowLabel);
  RunTime& run_time() { return *m_runTime; }
  EventRegistry& event_registry() { return m_events; }
  void post_to_main(std::function<void()> task);
  // Reads the permission list under its lock (scope values of the passing grants).
  template <class F>
  auto with_authority(F&& read) const {
    std::lock_guard lock(m_authorityMutex);
    return read(m_context.commandAuthority);
  }
  // End the event loop; after the exit hooks the process ends with the code, or starts again.
  void request_exit(int code);
  void request_relaunch();

  // --- What the platform layer uses (main thread) ---
  void attach_platform(PlatformBridge* platform) { m_platform = platform; }
  const kestrune::AppContext& context() const { return m_context; }
  const MenuBarModel& menu_bar() const { return m_menuBar; }
  const GroupRegistry& groups() const { return m_groups; }
  // Call script, page API scripts, then each group's init script, in registration order.
  std::vector<InitScript> init_scripts() const;
  CallDisposition handle_call(IncomingCall call, AnswerSink answer);
  // The page in this window has gone (reload, navigation, window closed).
  void page_reset(std::string_view windowLabel);
  // After the windows exist: the asset table's set-up, then the application's; on success the
  // groups are told the application is ready.
  std::expected<void, std::string> finish_setup();
  // At the end of the event loop: offers the exit event to every group, stops the run time.
  void exit_hooks();
  int exit_code() const { return m_exitCode.load(); }
  bool relaunch_requested() const { return m_relaunch.load(); }

 private:
  friend class ShellBuilder;
  Shell(std::string invocationKey, std::string callScript, GroupRegistry groups,
        kestrune::AppContext context);
  void post_page_callback(std::string windowLabel, CallbackId callback, Json data);

  std::string m_invocationKey;
  std::string m_callScript;
  GroupRegistry m_groups;
  kestrune::AppContext m_context;
  mutable std::mutex m_authorityMutex;
  MenuBarModel m_menuBar;
  std::unique_ptr<RunTime> m_runTime;
  PlatformBridge* m_platform = nullptr;
  EventRegistry m_events;
  std::mutex m_resourcesMutex;
  std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>> m_resources;
  std::atomic<int> m_exitCode{0};
  std::atomic<bool> m_relaunch{false};
};

class ShellBuilder {
 public:
  ShellBuilder(std::string invocationKey, std::string callScript);
  // A group of a name already present replaces the earlier one, at the end of the list.
  ShellBuilder& add_group(CommandGroup group);
  const GroupRegistry& groups() const { return m_groups; }
  // Adds the shell's built-in groups, runs every group's set-up hook and makes the default menu
  // bar. The error is the failing hook's text.
  std::expected<std::unique_ptr<Shell>, std::string> build(kestrune::AppContext context) &&;

 private:
  std::string m_invocationKey;
  std::string m_callScript;
  GroupRegistry m_groups;
};

// The shell's own groups: path, event, window, webview, app, resources, channel, image, menu.
std::vector<CommandGroup> builtin_groups();

// The line written when a call is dropped for its invocation key. It names neither key.
inline constexpr std::string_view kKeyMismatchLine =
    "Wickmere: dropped a call from the page: its invocation key did not match\n";

}  // namespace wickmere
