#pragma once
// How native code answers a page callback: the shell posts (window label, callback id, data)
// to the main thread, where the platform runs the page's callback with the data.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wickmere {

using CallbackId = std::uint32_t;

// A callback id written in decimal, as the call script writes them; none for anything else.
std::optional<CallbackId> parse_callback_id(std::string_view text);

// What a page callback receives. Its object keys stay in the order they were given, so that
// messages whose key order is part of their form ({"index":N,"end":true}, an event's
// {"event":…,"data":…}) reach the page written that way.
using PageCallbackData = nlohmann::ordered_json;

// Thread-safe; deliveries made one after another reach the page in the same order.
using PageCallbackPoster =
    std::function<void(std::string windowLabel, CallbackId callback, PageCallbackData data)>;

}  // namespace wickmere
