#pragma once
// How native code answers a page callback: the shell posts (window label, callback id, data)
// to the main thread, where the platform runs the page's callback with the data.
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace wickmere {

using CallbackId = std::uint32_t;

// Thread-safe; deliveries made one after another reach the page in the same order.
using PageCallbackPoster =
    std::function<void(std::string windowLabel, CallbackId callback, nlohmann::json data)>;

}  // namespace wickmere
