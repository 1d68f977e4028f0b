/*
 * Reads a command call's JSON arguments through one Args object that records the first error in
 * m_error. Every typed reader goes through required, which returns nothing once an error is set,
 * so the reads after a failure are skipped. Each reader looks the key up with find, checks the
 * JSON type and converts the value, and builds any error with invalid. The optional readers treat
 * an absent or null key as the fallback. json_or_null neither checks nor records errors.
 */
#include "shell/command_args.hpp"

#include <limits>

namespace wickmere {

Args::Args(const CommandCall& call) : m_call(call) {}

// For name "key", command "set" and expected "expected a string" this gives: invalid args `key`
// for command `set`: expected a string.
std::string Args::invalid(std::string_view name, std::string_view expected) const {
  std::string text = "invalid args `";
  text += name;
  text += "` for command `" + m_call.command + "`: ";
  text += expected;
  return text;
}

void Args::fail(std::string error) {
  if (!m_error) m_error = std::move(error);
}

const Json* Args::find(std::string_view name) const {
  const Json& arguments = m_call.arguments();
  // A raw body's arguments are an empty object, so for such a call this gives not found rather
  // than an error. required reports non-object arguments itself.
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(name);
  return it == arguments.end() ? nullptr : &*it;
}

const Json* Args::required(std::string_view name) {
  // Once any error is recorded, every required read returns null at once, so json, text, u32,
  // flag, channel and resource all give none.
  if (m_error) return nullptr;
  if (!m_call.arguments().is_object()) {
    fail(invalid(name, "the arguments are not an object"));
    return nullptr;
  }
  const Json* value = find(name);
  if (value == nullptr) {
    // A key that is present but holds null is returned, so the type check of each reader decides
    // what to do with null.
    fail(invalid(name, "command " + m_call.command + " missing required key " + std::string(name)));
  }
  return value;
}

std::optional<Json> Args::json(std::string_view name) {
  const Json* value = required(name);
  if (value == nullptr) return std::nullopt;
  return *value;
}

std::optional<std::string> Args::text(std::string_view name) {
  const Json* value = required(name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) {
    fail(invalid(name, "expected a string"));
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<std::uint32_t> Args::u32(std::string_view name) {
  const Json* value = required(name);
  if (value == nullptr) return std::nullopt;
  // A number the page built may arrive signed or unsigned; both are fine when in range.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // For example, 5 held as unsigned passes, and -1 held as signed fails the >= 0 test. 4294967296
  // exceeds kMax, and 1.5 or a string is neither integer kind, so both fail.
  const bool inRange = value->is_number_unsigned() ? value->get<std::uint64_t>() <= kMax
                       : value->is_number_integer()
                           ? value->get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(value->get<std::int64_t>()) <= kMax
                           : false;
  if (!inRange) {
    fail(invalid(name, "expected an unsigned 32-bit number"));
    return std::nullopt;
  }
  // Reached only for a non-negative value no larger than kMax, so narrowing to 32 bits keeps the
  // value.
  return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

std::optional<bool> Args::flag(std::string_view name) {
  const Json* value = required(name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) {
    fail(invalid(name, "expected a boolean"));
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<Channel> Args::channel(std::string_view name) {
  const Json* value = required(name);
  if (value == nullptr) return std::nullopt;
  auto opened = m_call.channel(*value);
  if (!opened) {
    // The channel's own error text is recorded unchanged, without the invalid-args prefix.
    fail(opened.error());
    return std::nullopt;
  }
  return std::move(*opened);
}

std::optional<std::string> Args::text_or(std::string_view name, std::optional<std::string> fallback) {
  if (m_error) return std::nullopt;
  const Json* value = find(name);
  // A fallback of nullopt comes back looking the same as a failed read, so callers tell the two
  // apart through operator bool.
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_string()) {
    fail(invalid(name, "expected a string"));
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<bool> Args::flag_or(std::string_view name, bool fallback) {
  if (m_error) return std::nullopt;
  const Json* value = find(name);
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_boolean()) {
    fail(invalid(name, "expected a boolean"));
    return std::nullopt;
  }
  return value->get<bool>();
}

Json Args::json_or_null(std::string_view name) {
  const Json* value = find(name);
  // A key holding JSON null and an absent key both give null. An earlier recorded error does not
  // stop this read.
  return value == nullptr ? Json(nullptr) : *value;
}

}  // namespace wickmere
