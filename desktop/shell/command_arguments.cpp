/*
 * Reads one named argument from a call and returns it or an error text, with no shared state
 * between reads. json_argument finds the key, and the string and u32 readers build on it, passing
 * its error through unchanged. All error texts use the same invalid-args form that Args produces.
 */
#include "shell/command_arguments.hpp"

#include <limits>

namespace wickmere {

std::string invalid_argument_text(const CommandCall& call, std::string_view name, std::string_view expected) {
  std::string text = "invalid args `";
  text += name;
  text += "` for command `" + call.command + "`: ";
  text += expected;
  return text;
}

std::expected<Json, std::string> json_argument(const CommandCall& call, std::string_view name) {
  const Json& arguments = call.arguments();
  if (!arguments.is_object())
    return std::unexpected(invalid_argument_text(call, name, "the arguments are not an object"));
  auto it = arguments.find(name);
  if (it == arguments.end()) {
    return std::unexpected(invalid_argument_text(
        call, name, "command " + call.command + " missing required key " + std::string(name)));
  }
  return *it;
}

std::expected<std::string, std::string> string_argument(const CommandCall& call, std::string_view name) {
  auto value = json_argument(call, name);
  if (!value) return std::unexpected(value.error());
  if (!value->is_string()) return std::unexpected(invalid_argument_text(call, name, "expected a string"));
  return value->get<std::string>();
}

std::expected<std::uint32_t, std::string> u32_argument(const CommandCall& call, std::string_view name) {
  auto value = json_argument(call, name);
  if (!value) return std::unexpected(value.error());
  // Only a number held as unsigned passes. A negative, fractional or non-number value, or one
  // above 4294967295, gets the 32-bit error.
  if (!value->is_number_unsigned() ||
      value->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(invalid_argument_text(call, name, "expected an unsigned 32-bit number"));
  }
  return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

}  // namespace wickmere
