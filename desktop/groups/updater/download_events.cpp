/*
 * Builds the same three JSON progress events as the download's event builder, and also parses a
 * response's content-length header into a number.
 */
#include "groups/updater/download_events.hpp"

#include <limits>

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

std::optional<std::uint64_t> announced_length(const std::vector<std::pair<std::string, std::string>>& headers) {
  // Only the first header named exactly "content-length", in lower case, is read; later ones are
  // ignored, and an unreadable first one gives none.
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    std::string_view digits = value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t length = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // The overflow check comes before the multiply, so any value above 18446744073709551615
      // returns none instead of wrapping around.
      if (length > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
      length = length * 10 + digit;
    }
    return length;
  }
  return std::nullopt;
}

}  // namespace kestrune::updater
