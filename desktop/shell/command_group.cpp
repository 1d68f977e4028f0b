#include "shell/command_group.hpp"

#include "shell/fatal_stop.hpp"

namespace wickmere {

const Json& CommandCall::arguments() const {
  static const Json kEmptyObject = Json::object();
  if (const auto* json = std::get_if<Json>(&payload)) return *json;
  return kEmptyObject;
}

const Bytes& CommandCall::raw_body() const {
  static const Bytes kNoBytes;
  if (const auto* bytes = std::get_if<Bytes>(&payload)) return *bytes;
  return kNoBytes;
}

std::expected<void, std::string> check_group_name(std::string_view name) {
  for (std::string_view reserved : kReservedGroupNames) {
    if (name == reserved) {
      return std::unexpected("the command group name \"" + std::string(name) + "\" is reserved by the shell");
    }
  }
  return {};
}

GroupBuilder::GroupBuilder(std::string_view name) { m_group.name = name; }

GroupBuilder& GroupBuilder::command(std::string_view name, CommandHandler handler, bool runsOnMainThread) {
  m_group.commands.insert_or_assign(std::string(name), Command{std::move(handler), runsOnMainThread});
  return *this;
}

GroupBuilder& GroupBuilder::setup(SetupHook hook) {
  m_group.setup = std::move(hook);
  return *this;
}

GroupBuilder& GroupBuilder::on_event(EventHook hook) {
  m_group.onEvent = std::move(hook);
  return *this;
}

GroupBuilder& GroupBuilder::init_script(std::string text, bool mainFrameOnly) {
  m_group.initScript = PageInitScript{std::move(text), mainFrameOnly};
  return *this;
}

CommandGroup GroupBuilder::build() {
  if (auto checked = check_group_name(m_group.name); !checked) {
    fatal_stop("valid plugin: " + checked.error());
  }
  return std::move(m_group);
}

}  // namespace wickmere
