/*
 * Parses the page's channel reference and sends numbered messages to that channel. Copies of a
 * Channel share one State, so they share the index counter and the closed flag.
 */
#include "shell/channel.hpp"


namespace wickmere {

std::expected<CallbackId, std::string> parse_channel_reference(const nlohmann::json& value) {
  if (!value.is_string() || !value.get_ref<const std::string&>().starts_with(kChannelPrefix)) {
    return std::unexpected(std::string(kInvalidChannelString));
  }
  // The id is the text after the prefix. A string that has the prefix but no valid id gets the id
  // error, not the string error.
  auto id = parse_callback_id(std::string_view(value.get_ref<const std::string&>()).substr(kChannelPrefix.size()));
  if (!id) return std::unexpected(std::string(kInvalidChannelId));
  return *id;
}

Channel::Channel(std::string windowLabel, CallbackId callback, PageCallbackPoster post)
    : m_state(std::make_shared<State>()) {
  m_state->windowLabel = std::move(windowLabel);
  m_state->callback = callback;
  m_state->post = std::move(post);
}

void Channel::send(PageCallbackData message) const {
  std::lock_guard lock(m_state->mutex);
  if (m_state->closed) return;
  PageCallbackData data = {{"index", m_state->nextIndex++}, {"message", std::move(message)}};
  m_state->post(m_state->windowLabel, m_state->callback, std::move(data));
}

void Channel::close() const {
  std::lock_guard lock(m_state->mutex);
  // Closing a second time posts nothing, so the end marker goes out once, carrying the index after
  // the last message.
  if (m_state->closed) return;
  m_state->closed = true;
  PageCallbackData data = {{"index", m_state->nextIndex++}, {"end", true}};
  m_state->post(m_state->windowLabel, m_state->callback, std::move(data));
}

}  // namespace wickmere
