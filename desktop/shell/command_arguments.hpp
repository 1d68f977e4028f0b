#pragma once
// Reading a command's JSON arguments, with error texts that name the argument and the command.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "shell/command_group.hpp"

namespace wickmere {

std::string invalid_argument_text(const CommandCall& call, std::string_view name, std::string_view expected);

// The argument's value; an error when it is missing.
std::expected<Json, std::string> json_argument(const CommandCall& call, std::string_view name);
std::expected<std::string, std::string> string_argument(const CommandCall& call, std::string_view name);
std::expected<std::uint32_t, std::string> u32_argument(const CommandCall& call, std::string_view name);

}  // namespace wickmere
