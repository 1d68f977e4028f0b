#include "groups/updater/manifest/manifest_body.hpp"

#include <set>

namespace kestrune::updater {
namespace {

struct Frame {
  bool object = false;
  std::set<std::string, std::less<>> keys;
  std::string lastKey;
};

struct TooDeep {};

// nlohmann's exception texts begin with "[json.exception.…] "; the page needs only the rest.
std::string without_exception_tag(std::string_view text) {
  if (text.starts_with('[')) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace

std::expected<ManifestBody, std::string> decode_manifest_body(std::string_view body) {
  ManifestBody result;
  std::vector<Frame> frames;
  auto note = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        // `depth` counts the arrays and objects around this one.
        if (static_cast<std::size_t>(depth) >= kMaxManifestDepth) throw TooDeep{};
        frames.push_back(Frame{event == Event::object_start, {}, {}});
        break;
      case Event::object_end:
      case Event::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case Event::key: {
        Frame& frame = frames.back();
        const auto& key = parsed.get_ref<const std::string&>();
        if (!frame.keys.insert(key).second) {
          RepeatedKey repeated{{}, key};
          for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
            repeated.objectPath.push_back(frames[i].object ? frames[i].lastKey : "[]");
          }
          result.repeated.push_back(std::move(repeated));
        }
        frame.lastKey = key;
        break;
      }
      case Event::value:
        break;
    }
    return true;
  };
  try {
    result.value = nlohmann::json::parse(body, note);
    result.asReceived = nlohmann::ordered_json::parse(body);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(kBodyNotJson) + without_exception_tag(error.what()));
  } catch (const TooDeep&) {
    return std::unexpected(std::string(kBodyNotJson) + "arrays and objects nest deeper than " +
                           std::to_string(kMaxManifestDepth) + " levels");
  }
  return result;
}

std::string manifest_too_large() {
  return std::string(kBodyNotJson) + "the body is larger than " + std::to_string(kMaxManifestBytes / 1024) +
         " KiB, more than any release manifest";
}

}  // namespace kestrune::updater
