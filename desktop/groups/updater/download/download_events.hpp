#pragma once
// The progress events a download sends to the page.
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace kestrune::updater {

// Written in this key order, as the page reads them:
// {"event":"Started","data":{"contentLength":N or null}}
nlohmann::ordered_json started_event(std::optional<std::uint64_t> contentLength);
// {"event":"Progress","data":{"chunkLength":N}}
nlohmann::ordered_json progress_event(std::uint64_t chunkLength);
// {"event":"Finished"}
nlohmann::ordered_json finished_event();

}  // namespace kestrune::updater
