#include "shell/channel.hpp"

#include <charconv>
#include <limits>

namespace wickmere {

std::expected<CallbackId, std::string> parse_channel_reference(const nlohmann::json& value) {
  auto invalid = [&] {
    return std::unexpected("expected a channel reference \"" + std::string(kChannelPrefix) + "<id>\", got " +
                           value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  };
  if (!value.is_string()) return invalid();
  const std::string& text = value.get_ref<const std::string&>();
  if (!text.starts_with(kChannelPrefix)) return invalid();
  std::string_view digits = std::string_view(text).substr(kChannelPrefix.size());
  if (digits.empty() || digits.size() > 10) return invalid();
  std::uint64_t id = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc{} || end != digits.data() + digits.size() ||
      id > std::numeric_limits<CallbackId>::max()) {
    return invalid();
  }
  return static_cast<CallbackId>(id);
}

Channel::Channel(std::string windowLabel, CallbackId callback, PageCallbackPoster post)
    : m_state(std::make_shared<State>()) {
  m_state->windowLabel = std::move(windowLabel);
  m_state->callback = callback;
  m_state->post = std::move(post);
}

void Channel::send(nlohmann::json message) const {
  std::lock_guard lock(m_state->mutex);
  if (m_state->closed) return;
  nlohmann::json data = {{"index", m_state->nextIndex++}, {"message", std::move(message)}};
  m_state->post(m_state->windowLabel, m_state->callback, std::move(data));
}

void Channel::close() const {
  std::lock_guard lock(m_state->mutex);
  if (m_state->closed) return;
  m_state->closed = true;
  nlohmann::json data = {{"index", m_state->nextIndex++}, {"end", true}};
  m_state->post(m_state->windowLabel, m_state->callback, std::move(data));
}

}  // namespace wickmere
