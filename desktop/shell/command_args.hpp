#pragma once
// Reading a command's JSON arguments once, keeping the first error:
//   Args a(call); auto store = a.resource<Store>("rid"); auto key = a.text("key");
//   if (!a) return a.error();
// After an argument of the wrong form every further read gives none, so the page sees the first
// problem only.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command_call.hpp"

namespace wickmere {

class Args {
 public:
  explicit Args(const CommandCall& call);

  // Required arguments: missing, null where a value is needed, or of another type is an error.
  std::optional<Json> json(std::string_view name);
  std::optional<std::string> text(std::string_view name);
  std::optional<std::uint32_t> u32(std::string_view name);
  std::optional<bool> flag(std::string_view name);
  // A channel reference "__CHANNEL__:<id>": "invalid channel string" or "invalid channel ID".
  std::optional<Channel> channel(std::string_view name);
  // A resource id resolved in the calling window's table to its resource of type T. An id the
  // table does not hold, or holds as another type, gives none and the invalid-id text; that
  // text comes after every argument of the wrong form, so the reads after it go on, and a
  // malformed argument is reported before a handle the window no longer holds.
  template <class T>
  std::optional<std::shared_ptr<T>> resource(std::string_view name) {
    auto id = u32(name);
    if (!id) return std::nullopt;
    auto found = m_call.resources().get_as<T>(*id);
    if (!found) {
      if (!m_unknownResource) m_unknownResource = resource_id_invalid(*id);
      return std::nullopt;
    }
    return found;
  }

  // Optional arguments: absent or null gives the fallback; another type is an error.
  std::optional<std::string> text_or(std::string_view name, std::optional<std::string> fallback);
  std::optional<bool> flag_or(std::string_view name, bool fallback);
  // The value when present (null included); JSON null when absent.
  Json json_or_null(std::string_view name);

  // For readers of a group's own: the argument's value, or null when absent; and recording an
  // error of one's own (kept only when it is the first).
  const Json* find(std::string_view name) const;
  void fail(std::string error);
  // The standard text for an argument of the wrong form.
  std::string invalid(std::string_view name, std::string_view expected) const;

  explicit operator bool() const { return !m_error && !m_unknownResource; }
  std::unexpected<std::string> error() const {
    return std::unexpected(m_error.value_or(m_unknownResource.value_or(std::string())));
  }

 private:
  const Json* required(std::string_view name);

  const CommandCall& m_call;
  std::optional<std::string> m_error;
  std::optional<std::string> m_unknownResource;
};

}  // namespace wickmere
