#pragma once
// The shell's side of the wire between the call script and the native side: the call as it
// arrives on either road, the answer as it leaves, and the pure decoding of both.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command_group.hpp"
#include "shell/page_callback.hpp"

namespace wickmere {

inline constexpr std::string_view kScheme = "wickmere";
inline constexpr std::string_view kPageOrigin = "wickmere://localhost";
inline constexpr std::string_view kCallPathPrefix = "/__wickmere_ipc__/";
inline constexpr std::string_view kScriptMessageHandlerName = "wickmere";

// Request and answer headers of the scheme road.
inline constexpr std::string_view kCallbackHeader = "Wickmere-Callback";
inline constexpr std::string_view kErrorHeader = "Wickmere-Error";
inline constexpr std::string_view kInvokeKeyHeader = "Wickmere-Invoke-Key";
inline constexpr std::string_view kOriginHeader = "Wickmere-Origin";
inline constexpr std::string_view kAnswerHeader = "Wickmere-Answer";

// One call, as either road hands it to the shell.
struct IncomingCall {
  std::string command;
  std::string invokeKey;
  std::string pageUri;  // the calling web view's current address, for the origin test
  std::string windowLabel;
  std::string webviewLabel;
  std::expected<Payload, std::string> payload = Json::object();
  HeaderMap headers;  // the caller's headers, names in lower case
  std::optional<CallbackId> callback;
  std::optional<CallbackId> error;
};

struct CallAnswer {
  bool ok = true;
  Answer body;
};

// The command key of a scheme request's address, or none when the address is not a call.
std::optional<std::string> command_from_call_address(std::string_view address);

// Percent-decoding; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);

// The body by its content type: "application/json" is parsed, anything else stays bytes.
std::expected<Payload, std::string> decode_call_body(std::string_view contentType, std::string_view body);

std::optional<CallbackId> parse_callback_id(std::string_view text);

std::string to_lower_ascii(std::string_view text);

// A message of the script-message road (JSON text). A message that cannot be read still yields
// a call, with no invocation key, so that it is dropped like any other call without one.
IncomingCall decode_script_message(std::string_view text);

// The answer as the scheme road sends it.
struct EncodedAnswer {
  std::string answerHeader;  // "ok" or "error"
  std::string contentType;
  std::string body;
};
EncodedAnswer encode_answer(const CallAnswer& answer);

// The answer as the script-message road replies: {answer, contentType, body}, raw bytes as an
// array of numbers.
Json script_message_reply(const CallAnswer& answer);

// JSON text safe to hand to the page, invalid UTF-8 replaced rather than thrown on.
std::string dump_json(const Json& value);

// Local when the calling page's address uses the shell's own scheme; otherwise remote, with
// the address.
kestrune::CallOrigin classify_origin(std::string_view pageUri);

}  // namespace wickmere
