/*
 * Registers the process commands. exit reads an optional code and asks the shell to end with it.
 * restart runs on the main thread and asks the shell to relaunch. ProcessState is empty, so the
 * commands share no state, and the program to relaunch comes from a callback the shell calls
 * later.
 */
#include "groups/process/process_group.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include "groups/process/program_to_relaunch.hpp"
#include "shell/command_args.hpp"

namespace kestrune {
namespace {

using wickmere::Args;
using wickmere::CommandCall;
using wickmere::CommandResult;
using wickmere::Json;

struct ProcessState {};

// Runs on the main thread. The program is named only after the exit hooks have run, so an
// update installed before the relaunch starts the folder's new program.
CommandResult restart(ProcessState&, CommandCall& call) {
  wickmere::GroupServices& shell = call.shell();
  // The callback holds shell by reference and reads executable_path when it is called, not when
  // the command runs.
  shell.request_relaunch([&shell] { return program_to_relaunch(shell.executable_path()); });
  return Json(nullptr);
}

std::optional<std::int32_t> signed_32_bit(const Json& value) {
  using Limits = std::numeric_limits<std::int32_t>;
  // Non-negative JSON integers arrive as unsigned and negative ones as signed, and each is
  // range-checked: 2147483648 and fractional values give none, while -1 gives -1.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(Limits::max())) return static_cast<std::int32_t>(number);
  } else if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number >= Limits::min() && number <= Limits::max()) return static_cast<std::int32_t>(number);
  }
  return std::nullopt;
}

CommandResult exit(ProcessState&, CommandCall& call) {
  Args a(call);
  auto value = a.json("code");
  std::optional<std::int32_t> code;
  if (value) {
    code = signed_32_bit(*value);
    if (!code) a.fail(a.invalid("code", "expected a signed 32-bit number"));
  }
  if (!a) return a.error();
  call.shell().request_exit(*code);
  return Json(nullptr);
}

}  // namespace

wickmere::CommandGroup process_group() {
  return wickmere::make_group<ProcessState>(
             "process", {{"exit", exit}, {"restart", restart, wickmere::RunsOn::MainThread}})
      .build();
}

}  // namespace kestrune
