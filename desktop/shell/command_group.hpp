#pragma once
// A command group: a name, a table of command name -> handler over the group's own state, its
// optional set-up and event hooks and an optional page init script. A group is written as
//   struct StoreState { … };
//   CommandResult set(StoreState& s, CommandCall& call);
//   CommandGroup store_group() {
//     return make_group<StoreState>("store", {{"load", load}, {"set", set}})
//         .on_event([](StoreState& s, GroupServices&, const AppEvent& e) { … })
//         .build();
//   }
// and reaches the shell only through `GroupServices` and its calls.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/command_call.hpp"
#include "shell/init_script.hpp"

namespace wickmere {

using CommandHandler = std::function<CommandResult(CommandCall&)>;

// Commands run as tasks on the run time; a command that must act on the main thread itself
// (the relaunch) runs there at once.
enum class RunsOn { RunTime, MainThread };

// How a JSON body reaches the command: decoded into its arguments, or as the text itself, for a
// command that reads a large body in one pass of its own.
enum class Body { Decoded, JsonText };

struct Command {
  CommandHandler handler;
  RunsOn runsOn = RunsOn::RunTime;
  // `Body::JsonText`: the command reads its JSON body itself, from `CommandCall::jsonText`.
  Body body = Body::Decoded;
};

using CommandTable = std::map<std::string, Command, std::less<>>;
// What a call acts on (a store, say), named from its arguments; empty for a call that acts on
// nothing in particular (its arguments are refused). See `CommandGroup::orderKey`.
using OrderKey = std::function<std::string(CommandCall&)>;
using SetupHook = std::function<std::expected<void, std::string>(GroupServices&)>;
using EventHook = std::function<void(GroupServices&, const AppEvent&)>;

struct CommandGroup {
  std::string name;
  CommandTable commands;
  SetupHook setup;
  EventHook onEvent;
  std::optional<InitScript> initScript;
  std::shared_ptr<void> state;  // owned here; the handlers and hooks point into it
  // Set: the group's calls take effect in the order they arrived, per thing they act on. One
  // call at a time, in that order, has its body decoded and is named by `orderKey`; then the
  // calls of one name run one after another, each ending before the next begins, while calls of
  // different names never wait for each other. A call of an empty name runs straight after its
  // naming. A call waiting its turn holds no worker. For groups whose calls change state that
  // the page expects in its order, where one slow thing (a store on a slow disk) must not hold
  // up the others; naming should be quick, as the group's next calls wait for it.
  OrderKey orderKey;
};

// The names no group may take: "core" and the shell's own name.
inline constexpr std::string_view kShellName = "Wickmere";
inline constexpr std::string_view kReservedGroupNames[] = {"core", "wickmere"};

// The checks made when a group is built: a reserved name, a command name given twice. The
// text is what the fatal report shows after "valid plugin: ".
std::expected<void, std::string> check_group_name(std::string_view name);
std::expected<void, std::string> check_command_names(std::string_view group,
                                                     const std::vector<std::string_view>& names);

// Stops the program with the "valid plugin" report when a check fails.
void stop_unless_valid(const std::expected<void, std::string>& checked);

template <class State>
struct CommandEntry {
  std::string_view name;
  std::function<CommandResult(State&, CommandCall&)> handler;
  RunsOn runsOn = RunsOn::RunTime;
  Body body = Body::Decoded;
};

template <class State>
class GroupDefinition {
 public:
  GroupDefinition(std::string_view name, std::vector<CommandEntry<State>> commands,
                  std::shared_ptr<State> state)
      : m_name(name), m_commands(std::move(commands)), m_state(std::move(state)) {}

  GroupDefinition& setup(std::function<std::expected<void, std::string>(State&, GroupServices&)> hook) {
    m_setup = std::move(hook);
    return *this;
  }
  GroupDefinition& on_event(std::function<void(State&, GroupServices&, const AppEvent&)> hook) {
    m_onEvent = std::move(hook);
    return *this;
  }
  GroupDefinition& calls_in_order(std::function<std::string(State&, CommandCall&)> key) {
    m_orderKey = std::move(key);
    return *this;
  }
  GroupDefinition& init_script(std::string_view text, bool mainFrameOnly) {
    m_initScript = InitScript{std::string(text), mainFrameOnly};
    return *this;
  }

  CommandGroup build() {
    stop_unless_valid(check_group_name(m_name));
    std::vector<std::string_view> names;
    for (const auto& entry : m_commands) names.push_back(entry.name);
    stop_unless_valid(check_command_names(m_name, names));

    CommandGroup group;
    group.name = m_name;
    State* state = m_state.get();
    for (auto& entry : m_commands) {
      group.commands.emplace(std::string(entry.name),
                             Command{[state, handler = std::move(entry.handler)](CommandCall& call) {
                                       return handler(*state, call);
                                     },
                                     entry.runsOn, entry.body});
    }
    if (m_setup) {
      group.setup = [state, hook = std::move(m_setup)](GroupServices& services) { return hook(*state, services); };
    }
    if (m_onEvent) {
      group.onEvent = [state, hook = std::move(m_onEvent)](GroupServices& services, const AppEvent& event) {
        hook(*state, services, event);
      };
    }
    group.initScript = std::move(m_initScript);
    group.state = std::move(m_state);
    if (m_orderKey) {
      group.orderKey = [state, key = std::move(m_orderKey)](CommandCall& call) { return key(*state, call); };
    }
    return group;
  }

 private:
  std::string m_name;
  std::vector<CommandEntry<State>> m_commands;
  std::shared_ptr<State> m_state;
  std::function<std::expected<void, std::string>(State&, GroupServices&)> m_setup;
  std::function<void(State&, GroupServices&, const AppEvent&)> m_onEvent;
  std::optional<InitScript> m_initScript;
  std::function<std::string(State&, CommandCall&)> m_orderKey;
};

// A group whose state is made here (default-constructed) or handed in (tests that look inside).
template <class State>
GroupDefinition<State> make_group(std::string_view name, std::vector<CommandEntry<State>> commands,
                                  std::shared_ptr<State> state = std::make_shared<State>()) {
  return GroupDefinition<State>(name, std::move(commands), std::move(state));
}

// A group with no state and no commands of its own yet.
struct NoState {};

}  // namespace wickmere
