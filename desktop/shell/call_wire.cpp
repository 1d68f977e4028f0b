/*
 * Pure helpers for both roads of a call: picking the command out of a call address, checking and
 * parsing the page's JSON, choosing a body's form by its content type, turning an answer into
 * header, type and body, and telling the app's own page from any other. No helper here keeps state
 * between calls.
 */
#include "shell/call_wire.hpp"

#include <algorithm>

#include "shell/page_json_reader.hpp"
#include "text/ascii_case.hpp"
#include "text/percent_decode.hpp"

namespace wickmere {

using kestrune::equal_ignoring_ascii_case;

namespace {
// The media type before any parameter, with spaces trimmed: "Application/JSON ; charset=utf-8"
// gives "Application/JSON", which the caller then compares ignoring case.
std::string_view content_type_essence(std::string_view contentType) {
  auto end = contentType.find_first_of(";,");
  std::string_view essence = contentType.substr(0, end);
  while (!essence.empty() && essence.back() == ' ') essence.remove_suffix(1);
  while (!essence.empty() && essence.front() == ' ') essence.remove_prefix(1);
  return essence;
}

}  // namespace

BodyReader reader_of_text(std::string body) {
  // The lambda is mutable so that the body is moved out rather than copied; only the first call
  // gets the text.
  return [body = std::move(body)]() mutable { return std::move(body); };
}

std::optional<std::string> command_from_call_address(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  std::string prefix(kPageOrigin);
  prefix += kCallPathPrefix;
  if (!address.starts_with(prefix)) return std::nullopt;
  return kestrune::percent_decode(address.substr(prefix.size()));
}

std::size_t json_nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  // Brackets inside strings are skipped, and a backslash skips the character after it, so an
  // escaped quote does not end the string. For example, [{"a":"]"}] is 2 deep. Closers met at
  // depth 0 are ignored.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::expected<Json, std::string> parse_page_json(std::string_view text) {
  // Counting first keeps the parser itself on its fast road; text the count gets wrong is not
  // JSON and the parser refuses it anyway.
  if (json_nesting_depth(text) > kMaxJsonDepth) {
    return std::unexpected("the call's body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  // The fast reader is tried first. When it declines, the full parser runs with exceptions off and
  // reports failure as a discarded value.
  if (auto fast = read_json_fast(text)) return std::move(*fast);
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected(std::string("the call's body is not valid JSON"));
  return parsed;
}

bool is_json_content_type(std::string_view contentType) {
  return equal_ignoring_ascii_case(content_type_essence(contentType), "application/json");
}

std::expected<Payload, std::string> decode_call_body(std::string_view contentType, std::string body) {
  if (is_json_content_type(contentType)) {
    auto parsed = parse_page_json(body);
    if (!parsed) return std::unexpected(parsed.error());
    return Payload(std::move(*parsed));
  }
  return Payload(Bytes(body.begin(), body.end()));
}

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

EncodedAnswer encode_answer(CallAnswer&& answer) {
  EncodedAnswer encoded;
  encoded.answerHeader = answer.ok ? "ok" : "error";
  // Bytes go out as octet-stream. The three JSON forms go out as application/json: text that is
  // already written is moved in, and the two trees are written with invalid UTF-8 replaced.
  if (const auto* bytes = std::get_if<Bytes>(&answer.body)) {
    encoded.contentType = "application/octet-stream";
    encoded.body.assign(bytes->begin(), bytes->end());
  } else if (auto* text = std::get_if<JsonText>(&answer.body)) {
    encoded.contentType = "application/json";
    encoded.body = std::move(text->text);
  } else if (const auto* ordered = std::get_if<OrderedJson>(&answer.body)) {
    encoded.contentType = "application/json";
    encoded.body = dump_json(*ordered);
  } else {
    encoded.contentType = "application/json";
    encoded.body = dump_json(std::get<Json>(answer.body));
  }
  return encoded;
}

bool is_app_page(std::string_view pageUri) {
  if (pageUri.size() < kPageOrigin.size() ||
      !equal_ignoring_ascii_case(pageUri.substr(0, kPageOrigin.size()), kPageOrigin)) {
    return false;
  }
  std::string_view rest = pageUri.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

kestrune::CallOrigin classify_origin(std::string_view pageUri) {
  if (is_app_page(pageUri)) return kestrune::CallOrigin{true, {}};
  return kestrune::CallOrigin{false, std::string(pageUri)};
}

}  // namespace wickmere
