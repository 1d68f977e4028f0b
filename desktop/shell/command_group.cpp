/*
 * Holds the checks that GroupDefinition::build runs on a group's name and command names, and the
 * helper that turns a failed check into a fatal stop.
 */
#include "shell/command_group.hpp"

#include <set>

#include "shell/fatal_stop.hpp"

namespace wickmere {

std::expected<void, std::string> check_group_name(std::string_view name) {
  for (std::string_view reserved : kReservedGroupNames) {
    if (name == reserved) {
      return std::unexpected("the command group name \"" + std::string(name) + "\" is reserved by the shell");
    }
  }
  return {};
}

std::expected<void, std::string> check_command_names(std::string_view group,
                                                     const std::vector<std::string_view>& names) {
  std::set<std::string_view> seen;
  for (std::string_view name : names) {
    // The first name seen twice is reported, for example ["load","set","load"] fails on "load".
    if (!seen.insert(name).second) {
      return std::unexpected("the command \"" + std::string(name) + "\" is given twice in the command group \"" +
                             std::string(group) + "\"");
    }
  }
  return {};
}

void stop_unless_valid(const std::expected<void, std::string>& checked) {
  if (!checked) fatal_stop("valid plugin: " + checked.error());
}

}  // namespace wickmere
