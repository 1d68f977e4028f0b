#include "shell/call_wire.hpp"

#include <charconv>
#include <limits>

namespace wickmere {

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view content_type_essence(std::string_view contentType) {
  auto end = contentType.find_first_of(";,");
  std::string_view essence = contentType.substr(0, end);
  while (!essence.empty() && essence.back() == ' ') essence.remove_suffix(1);
  while (!essence.empty() && essence.front() == ' ') essence.remove_prefix(1);
  return essence;
}

std::optional<CallbackId> callback_from_json(const Json& value) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= std::numeric_limits<CallbackId>::max()) return static_cast<CallbackId>(number);
  } else if (value.is_string()) {
    return parse_callback_id(value.get_ref<const std::string&>());
  }
  return std::nullopt;
}
}  // namespace

std::string to_lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

std::optional<std::string> command_from_call_address(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  std::string prefix(kPageOrigin);
  prefix += kCallPathPrefix;
  if (!address.starts_with(prefix)) return std::nullopt;
  return percent_decode(address.substr(prefix.size()));
}

std::expected<Payload, std::string> decode_call_body(std::string_view contentType, std::string_view body) {
  if (to_lower_ascii(content_type_essence(contentType)) == "application/json") {
    Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return std::unexpected("the call's body is not valid JSON");
    return parsed;
  }
  return Bytes(body.begin(), body.end());
}

std::optional<CallbackId> parse_callback_id(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() ||
      value > std::numeric_limits<CallbackId>::max()) {
    return std::nullopt;
  }
  return static_cast<CallbackId>(value);
}

IncomingCall decode_script_message(std::string_view text) {
  IncomingCall call;
  Json message = Json::parse(text, nullptr, false);
  if (!message.is_object()) return call;
  if (auto it = message.find("invokeKey"); it != message.end() && it->is_string()) call.invokeKey = *it;
  if (auto it = message.find("cmd"); it != message.end() && it->is_string()) call.command = *it;
  if (auto it = message.find("callback"); it != message.end()) call.callback = callback_from_json(*it);
  if (auto it = message.find("error"); it != message.end()) call.error = callback_from_json(*it);

  const Json options = message.value("options", Json::object());
  if (options.is_object()) {
    const Json headers = options.value("headers", Json());
    if (headers.is_object()) {
      for (const auto& [name, value] : headers.items()) {
        if (value.is_string()) call.headers[to_lower_ascii(name)] = value.get<std::string>();
      }
    } else if (headers.is_array()) {
      for (const Json& pair : headers) {
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
          call.headers[to_lower_ascii(pair[0].get<std::string>())] = pair[1].get<std::string>();
        }
      }
    }
  }
  Json payload = message.value("payload", Json());
  if (options.is_object() && options.value("rawBody", false)) {
    Bytes bytes;
    bool valid = payload.is_array();
    if (valid) {
      bytes.reserve(payload.size());
      for (const Json& element : payload) {
        if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) {
          valid = false;
          break;
        }
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
      }
    }
    if (valid) {
      call.payload = std::move(bytes);
    } else {
      call.payload = std::unexpected(std::string("the call's raw body is not an array of bytes"));
    }
  } else {
    call.payload = std::move(payload);
  }
  return call;
}

std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

EncodedAnswer encode_answer(const CallAnswer& answer) {
  EncodedAnswer encoded;
  encoded.answerHeader = answer.ok ? "ok" : "error";
  if (const auto* bytes = std::get_if<Bytes>(&answer.body)) {
    encoded.contentType = "application/octet-stream";
    encoded.body.assign(bytes->begin(), bytes->end());
  } else {
    encoded.contentType = "application/json";
    encoded.body = dump_json(std::get<Json>(answer.body));
  }
  return encoded;
}

Json script_message_reply(const CallAnswer& answer) {
  Json reply = {{"answer", answer.ok ? "ok" : "error"}};
  if (const auto* bytes = std::get_if<Bytes>(&answer.body)) {
    reply["contentType"] = "application/octet-stream";
    Json numbers = Json::array();
    for (std::uint8_t byte : *bytes) numbers.push_back(byte);
    reply["body"] = std::move(numbers);
  } else {
    reply["contentType"] = "application/json";
    reply["body"] = std::get<Json>(answer.body);
  }
  return reply;
}

kestrune::CallOrigin classify_origin(std::string_view pageUri) {
  auto colon = pageUri.find(':');
  if (colon != std::string_view::npos && to_lower_ascii(pageUri.substr(0, colon)) == kScheme) {
    return kestrune::CallOrigin{true, {}};
  }
  return kestrune::CallOrigin{false, std::string(pageUri)};
}

}  // namespace wickmere
