#include "shell/shell.hpp"

#include <unistd.h>

#include <utility>

#include "shell/builtin_groups.hpp"
#include "shell/invocation_key.hpp"
#include "system/free_memory.hpp"

namespace wickmere {

namespace {
CallAnswer to_call_answer(CommandResult result) {
  return result ? CallAnswer{true, std::move(*result)} : CallAnswer{false, Json(std::move(result.error()))};
}

CallAnswer refusal(std::string text) { return CallAnswer{false, Json(std::move(text))}; }
}  // namespace

Shell::Shell(std::string invocationKey, std::string callScript, GroupRegistry groups, kestrune::AppContext context,
             std::shared_ptr<Timers> timers, ProgramStart programStart)
    : m_invocationKey(std::move(invocationKey)),
      m_callScript(std::move(callScript)),
      m_groups(std::move(groups)),
      m_context(std::move(context)),
      m_menuBar(default_menu_bar(m_context.packageDetails.displayName)),
      m_runTime(std::make_unique<RunTime>(default_worker_count())),
      m_ownTimers(std::make_shared<RunTimeTimers>(*m_runTime)),
      m_timers(timers ? std::move(timers) : m_ownTimers),
      m_programStart(std::move(programStart)) {}

Shell::~Shell() {
  m_quitDeadline.reset();
  m_ownTimers->shut_down();
  m_runTime->stop();
}

ResourceTable& Shell::resources(std::string_view windowLabel) {
  std::lock_guard lock(m_resourcesMutex);
  auto it = m_resources.find(windowLabel);
  if (it == m_resources.end()) {
    it = m_resources.emplace(std::string(windowLabel), std::make_unique<ResourceTable>()).first;
  }
  return *it->second;
}

void Shell::post_to_main(std::function<void()> task) {
  // Before the platform is attached (set-up hooks) there is no page to answer yet.
  if (m_platform != nullptr) m_platform->post_to_main(std::move(task));
}

void Shell::post_page_callback(std::string windowLabel, CallbackId callback, PageCallbackData data) {
  // Made into text here, on the calling thread, rather than on the main loop.
  post_to_main([this, windowLabel = std::move(windowLabel), callback, text = dump_json(data)] {
    m_platform->run_page_callback_text(windowLabel, callback, text);
  });
}

void Shell::emit(std::string_view event, Json payload) {
  if (has_listeners(event)) emit_text(event, dump_json(payload));
}

void Shell::emit_text(std::string_view event, std::string payload) {
  for (const EventListener& listener : m_events.listeners_of(event)) {
    std::string data = "{\"event\":" + dump_json(Json(listener.event)) +
                       ",\"id\":" + std::to_string(listener.id) + ",\"payload\":" + payload + "}";
    post_to_main([this, window = listener.windowLabel, callback = listener.handler, data = std::move(data)] {
      m_platform->run_page_callback_text(window, callback, data);
    });
  }
}

bool Shell::has_listeners(std::string_view event) const { return !m_events.listeners_of(event).empty(); }

std::expected<Channel, std::string> Shell::channel(const Json& reference, std::string_view windowLabel) {
  auto id = parse_channel_reference(reference);
  if (!id) return std::unexpected(id.error());
  return Channel(std::string(windowLabel), *id, [this](std::string window, CallbackId callback, PageCallbackData data) {
    post_page_callback(std::move(window), callback, std::move(data));
  });
}

void Shell::show_message(std::string_view windowLabel, MessageBoxRequest request,
                         std::function<void(MessageBoxAnswer)> done) {
  post_to_main([this, window = std::string(windowLabel), request = std::move(request), done = std::move(done)]() mutable {
    m_platform->show_message(window, std::move(request), std::move(done));
  });
}

void Shell::show_file_panel(std::string_view windowLabel, FilePanelRequest request,
                            std::function<void(FilePanelAnswer)> done) {
  post_to_main([this, window = std::string(windowLabel), request = std::move(request), done = std::move(done)]() mutable {
    m_platform->show_file_panel(window, std::move(request), std::move(done));
  });
}

void Shell::read_authority(const std::function<void(const kestrune::CommandAuthority&)>& read) const {
  std::lock_guard lock(m_authorityMutex);
  read(m_context.commandAuthority);
}

void Shell::request_exit(int code) {
  m_exitCode.store(code);
  post_to_main([this] { m_platform->end_event_loop(); });
}

void Shell::request_relaunch(std::function<std::filesystem::path()> program) {
  {
    std::lock_guard lock(m_relaunchMutex);
    m_relaunchProgram = std::move(program);
  }
  m_relaunch.store(true);
  request_exit(kRelaunchExitCode);
}

std::expected<void, std::string> Shell::relaunch_program() {
  std::function<std::filesystem::path()> choose;
  {
    std::lock_guard lock(m_relaunchMutex);
    choose = m_relaunchProgram;
  }
  std::filesystem::path program = choose ? choose() : m_programStart.executable;
  // The relaunched process takes over; this one ends as a normal exit.
  m_exitCode.store(0);
  if (program.empty()) return {};
  return start_program(program, m_programStart.arguments);
}

std::vector<InitScript> Shell::init_scripts() const {
  std::vector<InitScript> scripts;
  scripts.push_back({m_callScript, true});
  if (m_context.pageApiScripts) {
    for (std::string_view script : *m_context.pageApiScripts) scripts.push_back({std::string(script), true});
  }
  for (const CommandGroup& group : m_groups.groups()) {
    if (group.initScript) scripts.push_back(*group.initScript);
  }
  return scripts;
}

void Shell::report_key_mismatch() {
  const int reported = m_mismatchReports.fetch_add(1);
  if (reported < kKeyMismatchReportLimit) {
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, kKeyMismatchLine.data(), kKeyMismatchLine.size());
  } else if (reported == kKeyMismatchReportLimit) {
    constexpr std::string_view kLast = "Wickmere: further calls with a wrong invocation key are not reported\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, kLast.data(), kLast.size());
  }
}

CallDisposition Shell::handle_call(IncomingCall call, AnswerSink answer) {
  if (!invocation_key_matches(m_invocationKey, call.invokeKey)) {
    report_key_mismatch();
    return CallDisposition::Dropped;
  }
  if (m_quitting.load()) {
    answer(refusal(std::string(kQuittingText)));
    return CallDisposition::Answered;
  }
  const kestrune::CallSite site{call.windowLabel, call.webviewLabel, classify_origin(call.pageUri)};
  std::expected<kestrune::CallRoute, std::string> route;
  {
    std::lock_guard lock(m_authorityMutex);
    route = kestrune::decide_call(m_context.commandAuthority, call.command, site);
  }
  if (!route) {
    answer(refusal(std::move(route.error())));
    return CallDisposition::Answered;
  }
  // The application registers no commands of its own.
  if (route->group.empty()) {
    answer(refusal("Command " + route->command + " not found"));
    return CallDisposition::Answered;
  }
  const CommandGroup* group = m_groups.find(route->group);
  if (group == nullptr) {
    answer(refusal("plugin " + route->group + " not found"));
    return CallDisposition::Answered;
  }
  auto command = group->commands.find(route->command);
  if (command == group->commands.end()) {
    answer(refusal("Command " + route->command + " not found"));
    return CallDisposition::Answered;
  }
  CommandCall commandCall;
  commandCall.group = std::move(route->group);
  commandCall.command = std::move(route->command);
  commandCall.headers = std::move(call.headers);
  commandCall.grants = std::move(route->grants);
  commandCall.windowLabel = std::move(call.windowLabel);
  commandCall.webviewLabel = std::move(call.webviewLabel);
  // The body is opened here, where its transport lives, and read and decoded with the command,
  // so that a large one never holds the main thread up; a group's calls still keep the order
  // they arrived in, each reading its body in its turn.
  PendingBody body{std::move(call.contentType), call.openBody ? call.openBody() : BodyReader()};
  const bool onMain = command->second.runsOn == RunsOn::MainThread;
  auto ordered = m_orderedGroups.find(group->name);
  dispatch(command->second, std::move(commandCall), std::move(body), std::move(answer),
           ordered == m_orderedGroups.end() ? nullptr : &ordered->second);
  return onMain ? CallDisposition::Answered : CallDisposition::Dispatched;
}

void Shell::dispatch(const Command& command, CommandCall call, PendingBody body, AnswerSink answer,
                     OrderedGroup* ordered) {
  // One answer per call, whichever way it comes: the handler's result, or its deferred answer.
  struct Pending {
    AnswerSink sink;
    std::mutex mutex;
    std::optional<DeferredAnswer> deferred;
  };
  auto pending = std::make_shared<Pending>();
  pending->sink = std::move(answer);
  auto deliver = [this, pending](CommandResult result) {
    post_to_main([pending, answer = to_call_answer(std::move(result))]() mutable {
      if (pending->sink) std::exchange(pending->sink, nullptr)(std::move(answer));
    });
  };

  call.services = this;
  call.windowResources = &resources(call.windowLabel);
  call.openChannel = [this, window = call.windowLabel](const Json& reference) { return channel(reference, window); };
  call.makeDeferred = [this, pending, deliver, window = call.windowLabel]() {
    std::lock_guard lock(pending->mutex);
    if (!pending->deferred) {
      pending->deferred.emplace(deliver);
      std::lock_guard waitingLock(m_waitingMutex);
      std::erase_if(m_waiting, [](const Waiting& w) { return w.answer.expired(); });
      m_waiting.push_back({window, pending->deferred->weak()});
    }
    return *pending->deferred;
  };

  // The body read (off the main loop, however large; the reader goes as soon as it has read, and
  // with it what it held of the transport) and decoded into the call's arguments, or its text
  // handed to a command that reads it itself. Nothing when the body was refused, and so
  // answered; otherwise whether it was large.
  const bool takesText = command.body == Body::JsonText;
  auto decode = [deliver, takesText](CommandCall& call, PendingBody& body) -> std::optional<bool> {
    std::string text = body.read ? std::exchange(body.read, nullptr)() : std::string();
    const bool large = text.size() >= kLargeCallBody;
    if (takesText && is_json_content_type(body.contentType)) {
      call.payload = Json::object();
      call.jsonText = std::move(text);
      return large;
    }
    auto payload = decode_call_body(body.contentType, std::move(text));
    if (!payload) {
      deliver(std::unexpected(std::move(payload.error())));
      if (large) kestrune::system::give_back_free_memory();
      return std::nullopt;
    }
    call.payload = std::move(*payload);
    return large;
  };
  auto handle = [pending, deliver, handler = command.handler](CommandCall& call, bool large) {
    CommandResult result = run_guarded(handler, call);
    // What the handler did not take out of a large body goes at once.
    if (large) {
      call.payload = Json();
      call.jsonText.reset();
      call.prepared.reset();
    }
    std::optional<DeferredAnswer> deferred;
    {
      std::lock_guard lock(pending->mutex);
      // The call keeps no copy of its deferred answer, so only the command's own copies keep
      // it waiting.
      deferred = std::move(pending->deferred);
      pending->deferred.reset();
    }
    if (!deferred) {
      deliver(std::move(result));
    } else if (!result) {
      deferred->settle(std::move(result));
    }
    // Once the answer is on its way, the memory a large body took goes back to the system
    // rather than staying with this worker.
    if (large) kestrune::system::give_back_free_memory();
  };

  if (command.runsOn == RunsOn::MainThread) {
    if (auto large = decode(call, body)) handle(call, *large);
    return;
  }
  if (ordered == nullptr) {
    m_runTime->spawn([decode, handle, call = std::move(call), body = std::move(body)]() mutable {
      if (auto large = decode(call, body)) handle(call, *large);
    });
    return;
  }
  // Calls are dispatched here, on the main thread, in the order they arrived; the group's order
  // decodes and names them in that order, then runs each after the earlier calls of its name.
  ordered->order->arrive([decode, handle, deliver, &key = *ordered->key, call = std::move(call),
                          body = std::move(body)]() mutable -> CallOrder::Named {
    const auto large = decode(call, body);
    if (!large) return {};
    std::string name;
    // A naming that throws answers as a command that throws does.
    auto naming = run_guarded(
        [&](CommandCall& named) -> CommandResult {
          name = key(named);
          return Json();
        },
        call);
    if (!naming) {
      deliver(std::move(naming));
      return {};
    }
    return {std::move(name), [handle, large = *large, call = std::move(call)]() mutable { handle(call, large); }};
  });
}

void Shell::cancel_waiting(std::string_view windowLabel, const std::string& reason) {
  std::vector<DeferredAnswer> toCancel;
  {
    std::lock_guard lock(m_waitingMutex);
    std::erase_if(m_waiting, [&](const Waiting& waiting) {
      if (!windowLabel.empty() && waiting.windowLabel != windowLabel) return false;
      if (auto state = waiting.answer.lock()) toCancel.emplace_back(std::move(state));
      return true;
    });
  }
  for (const DeferredAnswer& answer : toCancel) answer.cancel(reason);
}

void Shell::page_reset(std::string_view windowLabel) {
  m_events.forget_window(windowLabel);
  cancel_waiting(windowLabel, std::string(kPageGoneText));
}

void Shell::files_dropped(std::string_view windowLabel, std::vector<std::filesystem::path> paths) {
  AppEvent event{AppEventKind::FilesDropped, std::string(windowLabel), std::move(paths)};
  for (CommandGroup& group : m_groups.groups()) {
    if (group.onEvent) group.onEvent(*this, event);
  }
}

std::expected<void, std::string> Shell::finish_setup() {
  if (m_context.assetTable) m_context.assetTable->assets_setup();
  const AppEvent ready{AppEventKind::Ready, {}, {}};
  for (CommandGroup& group : m_groups.groups()) {
    if (group.onEvent) group.onEvent(*this, ready);
  }
  return {};
}

void Shell::exit_hooks(QuitLimits limits) {
  m_quitDeadline = std::make_unique<QuitDeadline>(
      limits.whole,
      "Wickmere: quitting took longer than " + std::to_string(limits.whole.count()) +
          " ms; the process ends now\n",
      [this] { return m_exitCode.load(); });
  m_quitting.store(true);
  cancel_waiting({}, std::string(kQuittingText));
  m_ownTimers->shut_down();
  // Every command that was accepted runs to its end, so nothing the page was told would
  // happen is lost; what waits for the network or a person was cancelled above. One stuck in
  // a system call (a file that never opens) is left behind, so that quitting still ends.
  if (!m_runTime->drain(limits.tasks)) {
    m_tasksLeftBehind.store(true);
    const std::string line = "Wickmere: a command was still running " + std::to_string(limits.tasks.count()) +
                             " ms after quitting began; it is left behind\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
  }
  const AppEvent exit{AppEventKind::Exit, {}, {}};
  for (CommandGroup& group : m_groups.groups()) {
    if (group.onEvent) group.onEvent(*this, exit);
  }
}

ShellBuilder::ShellBuilder(std::string invocationKey, std::string callScript)
    : m_invocationKey(std::move(invocationKey)), m_callScript(std::move(callScript)) {}

ShellBuilder& ShellBuilder::add_group(CommandGroup group) {
  m_groups.add(std::move(group));
  return *this;
}

ShellBuilder& ShellBuilder::use_timers(std::shared_ptr<Timers> timers) {
  m_timers = std::move(timers);
  return *this;
}

std::expected<std::unique_ptr<Shell>, std::string> ShellBuilder::build(kestrune::AppContext context) && {
  std::unique_ptr<Shell> shell(new Shell(std::move(m_invocationKey), std::move(m_callScript), GroupRegistry{},
                                         std::move(context), std::move(m_timers), capture_program_start()));
  for (CommandGroup& group : builtin_groups()) shell->m_groups.add(std::move(group));
  for (CommandGroup& group : m_groups.groups()) shell->m_groups.add(std::move(group));
  for (const CommandGroup& group : shell->m_groups.groups()) {
    if (group.orderKey) {
      shell->m_orderedGroups.emplace(
          group.name, Shell::OrderedGroup{&group.orderKey, std::make_unique<CallOrder>(*shell->m_runTime)});
    }
  }
  for (CommandGroup& group : shell->m_groups.groups()) {
    if (!group.setup) continue;
    if (auto done = group.setup(*shell); !done) {
      return std::unexpected("the set-up of the command group \"" + group.name + "\" failed: " + done.error());
    }
  }
  return shell;
}

}  // namespace wickmere
