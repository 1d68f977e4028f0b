#include "groups/updater/manifest/manifest_body.hpp"

#include <set>
#include <unordered_map>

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

// Builds the value with its keys in the order they came, as `ordered_json::parse` would, but
// finds a key already given through an index of its own: the ordered map looks a key up by
// walking its members, so an object of a hundred thousand keys would cost seconds of CPU.
// A key given again keeps its first place and takes its last value.
class OrderedBuilder final : public nlohmann::json_sax<nlohmann::ordered_json> {
 public:
  using Json = nlohmann::ordered_json;

  explicit OrderedBuilder(Json& root) : m_root(root) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    Open& object = m_open.back();
    // The members as the list they are: appended to past the map's own insert, which would walk
    // them first.
    auto& members = static_cast<Json::object_t::Container&>(object.value->get_ref<Json::object_t&>());
    auto [place, added] = object.places.try_emplace(key, members.size());
    if (added) members.emplace_back(key, nullptr);
    m_slot = &members[place->second].second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Open {
    Json* value;
    std::unordered_map<std::string, std::size_t> places;  // an object's keys and their members' places
  };

  Json* slot() {
    if (m_open.empty()) return &m_root;
    if (m_open.back().value->is_array()) return &m_open.back().value->emplace_back();
    return m_slot;
  }
  bool put(Json value) {
    *slot() = std::move(value);
    return true;
  }
  // Only the innermost open value grows, so the places of those around it stay where they are.
  bool open(Json value) {
    Json* place = slot();
    *place = std::move(value);
    m_open.push_back({place, {}});
    return true;
  }
  bool close() {
    m_open.pop_back();
    return true;
  }

  Json& m_root;
  std::vector<Open> m_open;
  Json* m_slot = nullptr;
};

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
    // The text has just been read whole, so this second reading cannot fail.
    OrderedBuilder ordered(result.asReceived);
    nlohmann::ordered_json::sax_parse(body, &ordered);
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
