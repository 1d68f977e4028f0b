/*
 * Builds the three JSON event objects a download reports to the page. Because ordered_json is
 * used, "event" stays before "data" as written, and a missing content length becomes JSON null.
 */
#include "groups/updater/download/download_events.hpp"

namespace kestrune::updater {

nlohmann::ordered_json started_event(std::optional<std::uint64_t> contentLength) {
  return {{"event", "Started"},
          {"data",
           {{"contentLength", contentLength ? nlohmann::ordered_json(*contentLength) : nlohmann::ordered_json(nullptr)}}}};
}

nlohmann::ordered_json progress_event(std::uint64_t chunkLength) {
  return {{"event", "Progress"}, {"data", {{"chunkLength", chunkLength}}}};
}

nlohmann::ordered_json finished_event() { return {{"event", "Finished"}}; }

}  // namespace kestrune::updater
