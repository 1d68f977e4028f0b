// The shell's built-in groups. The page of this application calls none of their commands; they
// exist so that calls are routed (and refused) by the same texts as every other call, and
// `event`, `app` and `resources` carry what the page API scripts build on.
#include "shell/command_args.hpp"
#include "shell/shell.hpp"

namespace wickmere {

namespace {

// The built-in groups reach into the shell itself (its event registry and resource tables).
struct ShellState {
  Shell* shell = nullptr;
};

CommandResult event_listen(ShellState& s, CommandCall& call) {
  Args a(call);
  auto event = a.text("event");
  auto handler = a.u32("handler");
  if (!a) return a.error();
  return Json(s.shell->event_registry().listen(std::move(*event), call.windowLabel, *handler));
}

CommandResult event_unlisten(ShellState& s, CommandCall& call) {
  Args a(call);
  auto event = a.text("event");
  auto id = a.u32("eventId");
  if (!a) return a.error();
  s.shell->event_registry().unlisten(*event, *id);
  return Json(nullptr);
}

CommandResult event_emit(ShellState& s, CommandCall& call) {
  Args a(call);
  auto event = a.text("event");
  Json payload = a.json_or_null("payload");
  if (!a) return a.error();
  s.shell->emit(*event, std::move(payload));
  return Json(nullptr);
}

CommandResult app_name(ShellState& s, CommandCall&) { return Json(s.shell->package_details().displayName); }

CommandResult app_version(ShellState& s, CommandCall&) {
  return Json(s.shell->package_details().packageVersion.to_string());
}

CommandResult resources_close(ShellState&, CommandCall& call) {
  Args a(call);
  auto rid = a.u32("rid");
  if (!a) return a.error();
  if (!call.resources().close(*rid)) return std::unexpected(resource_id_invalid(*rid));
  return Json(nullptr);
}

}  // namespace

std::vector<CommandGroup> builtin_groups(Shell& shell) {
  auto state = std::make_shared<ShellState>(ShellState{&shell});
  auto group = [&](std::string_view name, std::vector<CommandEntry<ShellState>> commands = {}) {
    return make_group<ShellState>(name, std::move(commands), state).build();
  };
  std::vector<CommandGroup> groups;
  groups.push_back(group("path"));
  groups.push_back(group("event", {{"listen", event_listen}, {"unlisten", event_unlisten}, {"emit", event_emit}}));
  groups.push_back(group("window"));
  groups.push_back(group("webview"));
  groups.push_back(group("app", {{"name", app_name}, {"version", app_version}}));
  groups.push_back(group("resources", {{"close", resources_close}}));
  // Channel messages travel whole through the page callback, so there is never held data for
  // the channel-data command to hand over; the group is here for its routing.
  groups.push_back(group("channel"));
  groups.push_back(group("image"));
  groups.push_back(group("menu"));
  return groups;
}

}  // namespace wickmere
