#pragma once
// A channel: the page passes "__CHANNEL__:<id>", and native code sends {index, message} for
// index 0, 1, 2… and finally {index, end: true}. The page side delivers in index order; this
// side numbers and posts each message under one lock, so they also leave in that order.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/page_callback.hpp"

namespace wickmere {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

inline constexpr std::string_view kInvalidChannelString = "invalid channel string";
inline constexpr std::string_view kInvalidChannelId = "invalid channel ID";

// The callback id in "__CHANNEL__:<decimal id>"; an error for anything else.
std::expected<CallbackId, std::string> parse_channel_reference(const nlohmann::json& value);

class Channel {
 public:
  Channel(std::string windowLabel, CallbackId callback, PageCallbackPoster post);

  CallbackId id() const { return m_state->callback; }
  // Both do nothing once the channel has been closed. A message is written with its keys in
  // the order it has them; the channel's own are {"index":N,"message":…} and
  // {"index":N,"end":true}.
  void send(PageCallbackData message) const;
  void close() const;

 private:
  struct State {
    std::string windowLabel;
    CallbackId callback = 0;
    PageCallbackPoster post;
    std::mutex mutex;
    std::uint64_t nextIndex = 0;
    bool closed = false;
  };
  std::shared_ptr<State> m_state;
};

}  // namespace wickmere
