#pragma once
// The shell core: built once from the application's groups and its context, then driven by the
// platform layer (platform_bridge.hpp). Everything here is platform-free.
#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.hpp"
#include "shell/call_order.hpp"
#include "shell/call_wire.hpp"
#include "shell/channel.hpp"
#include "shell/command_group.hpp"
#include "shell/event_registry.hpp"
#include "shell/group_registry.hpp"
#include "shell/group_services.hpp"
#include "shell/init_script.hpp"
#include "shell/menu_model.hpp"
#include "shell/platform_bridge.hpp"
#include "shell/program_start.hpp"
#include "shell/quit_deadline.hpp"
#include "shell/resource_table.hpp"
#include "shell/run_time.hpp"

namespace wickmere {

// How long quitting may take: the tasks already accepted get `tasks` to finish (a task stuck in
// a system call cannot be interrupted), and the process ends at the latest `whole` after the
// exit hooks began, relaunch or not.
struct QuitLimits {
  std::chrono::milliseconds tasks{5000};
  std::chrono::milliseconds whole{10000};
};

// A call body from this size on is large: once it is done with, its memory is given back to
// the system rather than kept for the next call.
inline constexpr std::size_t kLargeCallBody = 4u << 20;

class Shell final : public GroupServices, public PlatformClient {
 public:
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // --- GroupServices ---
  const kestrune::PackageDetails& package_details() const override { return m_context.packageDetails; }
  const kestrune::AppConfiguration& configuration() const override { return m_context.configuration; }
  void emit(std::string_view event, Json payload) override;
  void emit_text(std::string_view event, std::string payload) override;
  bool has_listeners(std::string_view event) const override;
  EventId listen(std::string event, std::string windowLabel, CallbackId handler) override {
    return m_events.listen(std::move(event), std::move(windowLabel), handler);
  }
  void unlisten(std::string_view event, EventId id) override { m_events.unlisten(event, id); }
  Timers& timers() override { return *m_timers; }
  void spawn(std::function<void()> task) override { m_runTime->spawn(std::move(task)); }
  void show_message(std::string_view windowLabel, MessageBoxRequest request,
                    std::function<void(MessageBoxAnswer)> done) override;
  void show_file_panel(std::string_view windowLabel, FilePanelRequest request,
                       std::function<void(FilePanelAnswer)> done) override;
  GrantedPaths& granted_paths() override { return m_grantedPaths; }
  void read_authority(const std::function<void(const kestrune::CommandAuthority&)>& read) const override;
  void request_exit(int code) override;
  void request_relaunch(std::function<std::filesystem::path()> program) override;
  const std::filesystem::path& executable_path() const override { return m_programStart.executable; }

  // --- What each call is given: the calling window's resource table and its channels ---
  ResourceTable& resources(std::string_view windowLabel);
  std::expected<Channel, std::string> channel(const Json& reference, std::string_view windowLabel);

  // --- PlatformClient: what the platform layer uses (main thread) ---
  // The check and the routing of one call; nothing of the call is read before its key matched.
  CallDisposition handle_call(IncomingCall call, AnswerSink answer) override;
  // The page in this window has gone (reload, navigation, window closed): its listeners go, and
  // commands still waiting to answer it are cancelled.
  void page_reset(std::string_view windowLabel) override;
  void files_dropped(std::string_view windowLabel, std::vector<std::filesystem::path> paths) override;
  const kestrune::EmbeddedAssets* page_assets() const override { return m_context.assetTable.get(); }
  const MenuBarModel& menu_bar() const override { return m_menuBar; }

  // --- What the run of the application uses (shell_run.hpp), main thread ---
  void attach_platform(PlatformBridge* platform) { m_platform = platform; }
  const kestrune::AppContext& context() const { return m_context; }
  const GroupRegistry& groups() const { return m_groups; }
  // Call script, page API scripts, then each group's init script, in registration order.
  std::vector<InitScript> init_scripts() const;
  // After the windows exist: the asset table's set-up, then the groups are told the application
  // is ready (their set-up hooks ran when the shell was built).
  std::expected<void, std::string> finish_setup();
  // At the end of the event loop: new calls are refused, waiting commands cancelled, every task
  // already queued runs (for at most `limits.tasks`), then the groups get the exit event. From
  // here the process ends within `limits.whole`, however the rest of the way out goes.
  void exit_hooks(QuitLimits limits = {});
  // Whether a task was still running when the exit hooks began: the process must then end
  // without the exit handlers and destructors that the task may still use.
  bool tasks_left_behind() const { return m_tasksLeftBehind.load(); }
  int exit_code() const { return m_exitCode.load(); }
  bool relaunch_requested() const { return m_relaunch.load(); }
  // After `exit_hooks`, when a relaunch was asked for: starts the program it names, with the
  // arguments this process was started with.
  std::expected<void, std::string> relaunch_program();

 private:
  friend class ShellBuilder;
  Shell(std::string invocationKey, std::string callScript, GroupRegistry groups, kestrune::AppContext context,
        std::shared_ptr<Timers> timers, ProgramStart programStart);
  void post_to_main(std::function<void()> task);
  void post_page_callback(std::string windowLabel, CallbackId callback, PageCallbackData data);
  struct PendingBody {
    std::string contentType;
    BodyReader read;  // none for a call without a body
  };
  // A group whose calls keep their order: how its calls are named, and their order.
  struct OrderedGroup {
    const OrderKey* key;
    std::unique_ptr<CallOrder> order;
  };
  // `ordered` set: the call runs in its turn among the group's calls (see `orderKey`).
  void dispatch(const Command& command, CommandCall call, PendingBody body, AnswerSink answer,
                OrderedGroup* ordered = nullptr);
  void cancel_waiting(std::string_view windowLabel, const std::string& reason);
  void report_key_mismatch();

  std::string m_invocationKey;
  std::string m_callScript;
  GroupRegistry m_groups;
  kestrune::AppContext m_context;
  mutable std::mutex m_authorityMutex;
  GrantedPaths m_grantedPaths;
  MenuBarModel m_menuBar;
  std::unique_ptr<RunTime> m_runTime;
  // One per group whose calls keep their order; the list is made with the shell, read-only
  // afterwards.
  std::map<std::string, OrderedGroup, std::less<>> m_orderedGroups;
  std::shared_ptr<RunTimeTimers> m_ownTimers;
  std::shared_ptr<Timers> m_timers;
  ProgramStart m_programStart;
  PlatformBridge* m_platform = nullptr;
  EventRegistry m_events;
  std::mutex m_resourcesMutex;
  std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>> m_resources;
  struct Waiting {
    std::string windowLabel;
    std::weak_ptr<DeferredAnswer::State> answer;
  };
  std::mutex m_waitingMutex;
  std::vector<Waiting> m_waiting;
  std::atomic<bool> m_quitting{false};
  std::atomic<bool> m_tasksLeftBehind{false};
  std::unique_ptr<QuitDeadline> m_quitDeadline;
  std::atomic<int> m_exitCode{0};
  std::atomic<bool> m_relaunch{false};
  std::atomic<int> m_mismatchReports{0};
  std::mutex m_relaunchMutex;
  std::function<std::filesystem::path()> m_relaunchProgram;
};

class ShellBuilder {
 public:
  ShellBuilder(std::string invocationKey, std::string callScript);
  // A group of a name already present replaces the earlier one, at the end of the list.
  ShellBuilder& add_group(CommandGroup group);
  // Tests run timers by hand; the application uses the run time's own.
  ShellBuilder& use_timers(std::shared_ptr<Timers> timers);
  const GroupRegistry& groups() const { return m_groups; }
  // Adds the shell's built-in groups, runs every group's set-up hook and makes the default menu
  // bar. The error is the failing hook's text.
  std::expected<std::unique_ptr<Shell>, std::string> build(kestrune::AppContext context) &&;

 private:
  std::string m_invocationKey;
  std::string m_callScript;
  GroupRegistry m_groups;
  std::shared_ptr<Timers> m_timers;
};

// The line written when a call is dropped for its invocation key. It names neither key. Only
// the first few are written, so a page that floods the channel cannot flood the log.
inline constexpr std::string_view kKeyMismatchLine =
    "Wickmere: dropped a call from the page: its invocation key did not match\n";
inline constexpr int kKeyMismatchReportLimit = 10;

// What a call gets when the event loop has already ended.
inline constexpr std::string_view kQuittingText = "the application is quitting";
// What a command still waiting gets when its page goes away.
inline constexpr std::string_view kPageGoneText = "the page went away before the command answered";

}  // namespace wickmere
