// The shell's built-in groups. The page of this application calls none of their commands; they
// exist so that calls are routed (and refused) by the same texts as every other call, and
// `event`, `app` and `resources` carry what the page API scripts build on.
#include "shell/builtin_groups.hpp"

#include "shell/command_args.hpp"

namespace wickmere {

namespace {

CommandResult event_listen(NoState&, CommandCall& call) {
  Args a(call);
  auto event = a.text("event");
  auto handler = a.u32("handler");
  if (!a) return a.error();
  return Json(call.shell().listen(std::move(*event), call.windowLabel, *handler));
}

CommandResult event_unlisten(NoState&, CommandCall& call) {
  Args a(call);
  auto event = a.text("event");
  auto id = a.u32("eventId");
  if (!a) return a.error();
  call.shell().unlisten(*event, *id);
  return Json(nullptr);
}

CommandResult event_emit(NoState&, CommandCall& call) {
  Args a(call);
  auto event = a.text("event");
  Json payload = a.json_or_null("payload");
  if (!a) return a.error();
  call.shell().emit(*event, std::move(payload));
  return Json(nullptr);
}

CommandResult app_name(NoState&, CommandCall& call) {
  return Json(call.shell().package_details().displayName);
}

CommandResult app_version(NoState&, CommandCall& call) {
  return Json(call.shell().package_details().packageVersion.to_string());
}

CommandResult resources_close(NoState&, CommandCall& call) {
  Args a(call);
  auto rid = a.u32("rid");
  if (!a) return a.error();
  if (!call.resources().close(*rid)) return std::unexpected(resource_id_invalid(*rid));
  return Json(nullptr);
}

}  // namespace

std::vector<CommandGroup> builtin_groups() {
  auto group = [](std::string_view name, std::vector<CommandEntry<NoState>> commands = {}) {
    return make_group<NoState>(name, std::move(commands)).build();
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
