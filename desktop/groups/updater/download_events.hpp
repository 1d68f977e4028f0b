#pragma once
// The progress events a download sends to the page, and the length they announce.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::updater {

// Written in this key order, as the page reads them:
// {"event":"Started","data":{"contentLength":N or null}}
nlohmann::ordered_json started_event(std::optional<std::uint64_t> contentLength);
// {"event":"Progress","data":{"chunkLength":N}}
nlohmann::ordered_json progress_event(std::uint64_t chunkLength);
// {"event":"Finished"}
nlohmann::ordered_json finished_event();

// The "content-length" header read as an unsigned decimal number (a leading "+" allowed);
// none when it is missing or unreadable.
std::optional<std::uint64_t> announced_length(const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace kestrune::updater
