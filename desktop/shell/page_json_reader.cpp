#include "shell/page_json_reader.hpp"

#include <simdjson.h>

namespace wickmere {

namespace {

using nlohmann::json;

json to_json(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::OBJECT: {
      json object = json::object();
      auto& members = object.get_ref<json::object_t&>();
      // A key given twice keeps its last value, as the JSON library's own parser does.
      for (auto [key, value] : simdjson::dom::object(element)) {
        members.insert_or_assign(std::string(key), to_json(value));
      }
      return object;
    }
    case element_type::ARRAY: {
      json array = json::array();
      auto& items = array.get_ref<json::array_t&>();
      for (simdjson::dom::element value : simdjson::dom::array(element)) items.push_back(to_json(value));
      return array;
    }
    case element_type::STRING:
      return json(std::string(std::string_view(element)));
    case element_type::INT64: {
      // The JSON library reads every integer that is not negative as unsigned; so does this.
      const std::int64_t value = std::int64_t(element);
      return value >= 0 ? json(static_cast<std::uint64_t>(value)) : json(value);
    }
    case element_type::UINT64:
      return json(std::uint64_t(element));
    case element_type::DOUBLE:
      return json(double(element));
    case element_type::BOOL:
      return json(bool(element));
    case element_type::NULL_VALUE:
      break;
  }
  return json(nullptr);
}

}  // namespace

namespace {
// One parser per thread: it keeps its buffers between calls, which spares small calls an
// allocation each.
simdjson::dom::parser& thread_parser() {
  thread_local simdjson::dom::parser parser;
  return parser;
}
}  // namespace

std::optional<nlohmann::json> read_json_fast(std::string_view text) {
  simdjson::dom::parser& parser = thread_parser();
  std::optional<nlohmann::json> value;
  {
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) == simdjson::SUCCESS) value = to_json(root);
  }
  // Buffers sized for a large text are given back with it, or every worker that ever read one
  // would keep several times its size for the rest of the run.
  if (parser.capacity() > kKeptParserCapacity) parser = simdjson::dom::parser();
  return value;
}

std::size_t fast_reader_kept_capacity() { return thread_parser().capacity(); }

}  // namespace wickmere
