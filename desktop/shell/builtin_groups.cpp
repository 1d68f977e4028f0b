// The shell's built-in groups. The page of this application calls none of their commands; they
// exist so that calls are routed (and refused) by the same texts as every other call, and
// `event`, `app` and `resources` carry what the page API scripts build on.
#include "shell/command_arguments.hpp"
#include "shell/shell.hpp"

namespace wickmere {

namespace {

CommandResult event_listen(CommandCall& call) {
  auto event = string_argument(call, "event");
  if (!event) return std::unexpected(event.error());
  auto handler = u32_argument(call, "handler");
  if (!handler) return std::unexpected(handler.error());
  return Json(call.shell->event_registry().listen(std::move(*event), call.windowLabel, *handler));
}

CommandResult event_unlisten(CommandCall& call) {
  auto event = string_argument(call, "event");
  if (!event) return std::unexpected(event.error());
  auto id = u32_argument(call, "eventId");
  if (!id) return std::unexpected(id.error());
  call.shell->event_registry().unlisten(*event, *id);
  return Json(nullptr);
}

CommandResult event_emit(CommandCall& call) {
  auto event = string_argument(call, "event");
  if (!event) return std::unexpected(event.error());
  Json payload = call.arguments().value("payload", Json(nullptr));
  call.shell->emit(*event, std::move(payload));
  return Json(nullptr);
}

CommandResult app_name(CommandCall& call) { return Json(call.shell->package_details().displayName); }

CommandResult app_version(CommandCall& call) {
  return Json(call.shell->package_details().packageVersion.to_string());
}

CommandResult resources_close(CommandCall& call) {
  auto rid = u32_argument(call, "rid");
  if (!rid) return std::unexpected(rid.error());
  if (!call.shell->resources(call.windowLabel).close(*rid)) {
    return std::unexpected("resource id " + std::to_string(*rid) + " is invalid");
  }
  return Json(nullptr);
}

CommandGroup plain(std::string_view name) {
  CommandGroup group;
  group.name = name;
  return group;
}

}  // namespace

std::vector<CommandGroup> builtin_groups() {
  std::vector<CommandGroup> groups;
  groups.push_back(plain("path"));

  CommandGroup event = plain("event");
  event.commands.emplace("listen", Command{event_listen});
  event.commands.emplace("unlisten", Command{event_unlisten});
  event.commands.emplace("emit", Command{event_emit});
  groups.push_back(std::move(event));

  groups.push_back(plain("window"));
  groups.push_back(plain("webview"));

  CommandGroup app = plain("app");
  app.commands.emplace("name", Command{app_name});
  app.commands.emplace("version", Command{app_version});
  groups.push_back(std::move(app));

  CommandGroup resources = plain("resources");
  resources.commands.emplace("close", Command{resources_close});
  groups.push_back(std::move(resources));

  // Channel messages travel whole through the page callback, so there is never held data for
  // the channel-data command to hand over; the group is here for its routing.
  groups.push_back(plain("channel"));
  groups.push_back(plain("image"));
  groups.push_back(plain("menu"));
  return groups;
}

}  // namespace wickmere
