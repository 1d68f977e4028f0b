#pragma once
// The shell's side of the wire between the call script and the native side: the names both
// sides share, the call as either road hands it over, the answer as it leaves, and the pure
// decoding of both.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "context/command_authority.hpp"
#include "shell/command_call.hpp"

namespace wickmere {

inline constexpr std::string_view kScheme = "wickmere";
// The origin the page is served from: the scheme and one host.
inline constexpr std::string_view kPageOrigin = "wickmere://localhost";
inline constexpr std::string_view kCallPathPrefix = "/__wickmere_ipc__/";
inline constexpr std::string_view kScriptMessageHandlerName = "wickmere";

// Request and answer headers of the scheme road.
inline constexpr std::string_view kCallbackHeader = "Wickmere-Callback";
inline constexpr std::string_view kErrorHeader = "Wickmere-Error";
inline constexpr std::string_view kInvokeKeyHeader = "Wickmere-Invoke-Key";
inline constexpr std::string_view kAnswerHeader = "Wickmere-Answer";
// The call script names the one answer encoding it reads ("gzip") when its engine can undo it;
// an answer sent in it says so in the second header.
inline constexpr std::string_view kAcceptEncodingHeader = "Wickmere-Accept-Encoding";
inline constexpr std::string_view kAnswerEncodingHeader = "Wickmere-Answer-Encoding";
inline constexpr std::string_view kGzipEncoding = "gzip";

// JSON from the page deeper than this is refused while it is read, so that no later copy,
// print or destruction of it can run out of stack.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Reads a call's whole body, as sent. It may run on any thread, once.
using BodyReader = std::function<std::string()>;

// The reader of a body already in memory: it hands the text over without a copy.
BodyReader reader_of_text(std::string body);

// One call, as either road hands it to the shell: nothing of it is read before its invocation
// key has matched.
struct IncomingCall {
  std::string command;
  std::string invokeKey;
  std::string pageUri;  // the calling web view's current address, for the origin test
  std::string windowLabel;
  std::string webviewLabel;
  std::string contentType;
  // Opens the body on the main thread, only for a call that passed the check. The reader it
  // gives is run with the command, on the run time for a command that runs there, so that the
  // main loop never waits while a large body arrives.
  std::function<BodyReader()> openBody;
  HeaderMap headers;  // the caller's own headers, names in lower case
};

struct CallAnswer {
  bool ok = true;
  Answer body;
};

// The command key of a scheme request's address, or none when the address is not a call.
std::optional<std::string> command_from_call_address(std::string_view address);

// How deep arrays and objects nest in the text (0 for a scalar).
std::size_t json_nesting_depth(std::string_view text);

// The JSON text, refused when it is not JSON or nests deeper than `kMaxJsonDepth`.
std::expected<Json, std::string> parse_page_json(std::string_view text);

// Whether a body of this content type is JSON text ("application/json").
bool is_json_content_type(std::string_view contentType);

// The body by its content type: "application/json" is parsed, anything else stays bytes.
std::expected<Payload, std::string> decode_call_body(std::string_view contentType, std::string body);

// The answer as the scheme road sends it.
struct EncodedAnswer {
  std::string answerHeader;  // "ok" or "error"
  std::string contentType;
  std::string body;
};
// The answer's text moves into the body: a large answer is not copied on the main thread.
EncodedAnswer encode_answer(CallAnswer&& answer);

// JSON text safe to hand to the page, invalid UTF-8 replaced rather than thrown on.
std::string dump_json(const Json& value);
std::string dump_json(const nlohmann::ordered_json& value);

// Local when the calling page's address is the shell's own page origin; otherwise remote, with
// the address.
kestrune::CallOrigin classify_origin(std::string_view pageUri);

// Whether a page at this address is the application's own (the only pages that get the call
// script and its key).
bool is_app_page(std::string_view pageUri);

}  // namespace wickmere
