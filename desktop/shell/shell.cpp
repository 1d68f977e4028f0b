#include "shell/shell.hpp"

#include "shell/invocation_key.hpp"

#include <unistd.h>

#include <utility>

namespace wickmere {

Shell::Shell(std::string invocationKey, std::string callScript, GroupRegistry groups,
             kestrune::AppContext context)
    : m_invocationKey(std::move(invocationKey)),
      m_callScript(std::move(callScript)),
      m_groups(std::move(groups)),
      m_context(std::move(context)),
      m_menuBar(default_menu_bar(m_context.packageDetails.displayName)),
      m_runTime(std::make_unique<RunTime>(default_worker_count())) {}

Shell::~Shell() { m_runTime->stop(); }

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

void Shell::post_page_callback(std::string windowLabel, CallbackId callback, Json data) {
  post_to_main([this, windowLabel = std::move(windowLabel), callback, data = std::move(data)] {
    m_platform->run_page_callback(windowLabel, callback, data);
  });
}

void Shell::emit(std::string_view event, Json payload) {
  for (const EventListener& listener : m_events.listeners_of(event)) {
    post_page_callback(listener.windowLabel, listener.handler,
                       Json{{"event", listener.event}, {"id", listener.id}, {"payload", payload}});
  }
}

std::expected<Channel, std::string> Shell::channel(const Json& reference, std::string_view windowLabel) {
  auto id = parse_channel_reference(reference);
  if (!id) return std::unexpected(id.error());
  return Channel(std::string(windowLabel), *id, [this](std::string window, CallbackId callback, Json data) {
    post_page_callback(std::move(window), callback, std::move(data));
  });
}

void Shell::request_exit(int code) {
  m_exitCode.store(code);
  post_to_main([this] { m_platform->end_event_loop(); });
}

void Shell::request_relaunch() {
  m_relaunch.store(true);
  request_exit(0);
}

std::vector<InitScript> Shell::init_scripts() const {
  std::vector<InitScript> scripts;
  scripts.push_back({m_callScript, true});
  if (m_context.pageApiScripts) {
    for (std::string_view script : *m_context.pageApiScripts) scripts.push_back({std::string(script), true});
  }
  for (const CommandGroup& group : m_groups.groups()) {
    if (group.initScript) scripts.push_back({group.initScript->text, group.initScript->mainFrameOnly});
  }
  return scripts;
}

CallDisposition Shell::handle_call(IncomingCall call, AnswerSink answer) {
  if (!invocation_key_matches(m_invocationKey, call.invokeKey)) {
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, kKeyMismatchLine.data(), kKeyMismatchLine.size());
    return CallDisposition::Dropped;
  }
  const kestrune::CallSite site{call.windowLabel, call.webviewLabel, classify_origin(call.pageUri)};
  std::expected<kestrune::CallRoute, std::string> route;
  {
    std::lock_guard lock(m_authorityMutex);
    route = kestrune::decide_call(m_context.commandAuthority, call.command, site, m_groups);
  }
  if (!route) {
    answer(CallAnswer{false, Json(route.error())});
    return CallDisposition::Answered;
  }
  if (!call.payload) {
    answer(CallAnswer{false, Json(call.payload.error())});
    return CallDisposition::Answered;
  }
  const Command* command = m_groups.find_command(route->group, route->command);
  if (command == nullptr) {
    // decide_call has already refused calls of unknown groups and commands.
    answer(CallAnswer{false, Json("Command " + route->command + " not found")});
    return CallDisposition::Answered;
  }

  CommandCall commandCall{route->group,
                          route->command,
                          std::move(*call.payload),
                          std::move(call.headers),
                          std::move(route->grants),
                          std::move(call.windowLabel),
                          std::move(call.webviewLabel),
                          this};
  auto to_answer = [](CommandResult result) {
    return result ? CallAnswer{true, std::move(*result)} : CallAnswer{false, Json(std::move(result.error()))};
  };
  if (command->runsOnMainThread) {
    answer(to_answer(run_guarded(command->handler, commandCall)));
    return CallDisposition::Answered;
  }
  m_runTime->spawn(
      [this, command, commandCall = std::move(commandCall), answer = std::move(answer), to_answer]() mutable {
        CallAnswer result = to_answer(run_guarded(command->handler, commandCall));
        post_to_main([answer = std::move(answer), result = std::move(result)]() mutable {
          answer(std::move(result));
        });
      });
  return CallDisposition::Dispatched;
}

void Shell::page_reset(std::string_view windowLabel) { m_events.forget_window(windowLabel); }

std::expected<void, std::string> Shell::finish_setup() {
  if (m_context.assetTable) m_context.assetTable->assets_setup();
  // The application's own set-up hook is the default one, which succeeds at once.
  for (CommandGroup& group : m_groups.groups()) {
    if (group.onEvent) group.onEvent(*this, AppEvent::Ready);
  }
  return {};
}

void Shell::exit_hooks() {
  for (CommandGroup& group : m_groups.groups()) {
    if (group.onEvent) group.onEvent(*this, AppEvent::Exit);
  }
  m_runTime->stop();
}

ShellBuilder::ShellBuilder(std::string invocationKey, std::string callScript)
    : m_invocationKey(std::move(invocationKey)), m_callScript(std::move(callScript)) {}

ShellBuilder& ShellBuilder::add_group(CommandGroup group) {
  m_groups.add(std::move(group));
  return *this;
}

std::expected<std::unique_ptr<Shell>, std::string> ShellBuilder::build(kestrune::AppContext context) && {
  GroupRegistry groups;
  for (CommandGroup& group : builtin_groups()) groups.add(std::move(group));
  for (CommandGroup& group : m_groups.groups()) groups.add(std::move(group));
  std::unique_ptr<Shell> shell(
      new Shell(std::move(m_invocationKey), std::move(m_callScript), std::move(groups), std::move(context)));
  for (CommandGroup& group : shell->m_groups.groups()) {
    if (!group.setup) continue;
    if (auto done = group.setup(*shell); !done) {
      return std::unexpected("the set-up of the command group \"" + group.name +
                             "\" failed: " + done.error());
    }
  }
  return shell;
}

}  // namespace wickmere
