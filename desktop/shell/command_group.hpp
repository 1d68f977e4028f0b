#pragma once
// A command group: a name, a static table of command name -> handler, its set-up and event
// hooks and an optional page init script. Groups reach the shell only through `Shell`.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/command_authority.hpp"

namespace wickmere {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using kestrune::CommandGrant;

// What a call carries and what a command answers: a JSON value or raw bytes.
using Payload = std::variant<Json, Bytes>;
using Answer = Payload;

// Caller headers, names in lower case.
using HeaderMap = std::map<std::string, std::string, std::less<>>;

class Shell;

struct CommandCall {
  std::string group;
  std::string command;
  Payload payload;
  HeaderMap headers;
  std::vector<CommandGrant> grants;
  std::string windowLabel;
  std::string webviewLabel;
  Shell* shell = nullptr;

  // The JSON arguments; an empty object when the body was raw bytes.
  const Json& arguments() const;
  // The raw body; empty when the body was JSON.
  const Bytes& raw_body() const;
};

// The error text is what the page's promise is rejected with.
using CommandResult = std::expected<Answer, std::string>;
using CommandHandler = std::function<CommandResult(CommandCall&)>;

struct Command {
  CommandHandler handler;
  // Commands run as tasks on the run time; a command that must act on the main thread itself
  // (the relaunch) runs there at once.
  bool runsOnMainThread = false;
};

using CommandTable = std::map<std::string, Command, std::less<>>;

// The application events a group's event hook is offered.
enum class AppEvent {
  Ready,  // the windows exist and the set-up hooks have run
  Exit,   // the event loop has ended; the process is about to end or relaunch
};

using SetupHook = std::function<std::expected<void, std::string>(Shell&)>;
using EventHook = std::function<void(Shell&, AppEvent)>;

struct PageInitScript {
  std::string text;
  bool mainFrameOnly = true;
};

struct CommandGroup {
  std::string name;
  CommandTable commands;
  SetupHook setup;
  EventHook onEvent;
  std::optional<PageInitScript> initScript;
};

// The names no group may take: "core" and the shell's own name.
inline constexpr std::string_view kShellName = "Wickmere";
inline constexpr std::string_view kReservedGroupNames[] = {"core", "wickmere"};

// The reserved-name check, as the text the fatal report shows after "valid plugin: ".
std::expected<void, std::string> check_group_name(std::string_view name);

class GroupBuilder {
 public:
  explicit GroupBuilder(std::string_view name);
  GroupBuilder& command(std::string_view name, CommandHandler handler, bool runsOnMainThread = false);
  GroupBuilder& setup(SetupHook hook);
  GroupBuilder& on_event(EventHook hook);
  GroupBuilder& init_script(std::string text, bool mainFrameOnly);
  // Stops the program with the "valid plugin" report when the name is reserved.
  CommandGroup build();

 private:
  CommandGroup m_group;
};

}  // namespace wickmere
