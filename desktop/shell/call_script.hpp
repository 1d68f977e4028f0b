#pragma once
// The call script: rendered once per launch from the shell's template by filling its four
// placeholders, then injected into every page before the page's own script.
#include <string>
#include <string_view>

namespace wickmere {

struct CallScriptParts {
  std::string_view templateText;
  std::string_view encoderSource;    // a script function expression, put in unquoted
  std::string_view osName;           // put in as a JSON string
  std::string_view channelFetchKey;  // put in as a JSON string
  std::string_view invocationKey;    // put in as a JSON string
};

inline constexpr std::string_view kEncoderPlaceholder = "__WM_ENCODER__";
inline constexpr std::string_view kOsNamePlaceholder = "__WM_OS_NAME__";
inline constexpr std::string_view kChannelFetchPlaceholder = "__WM_CHANNEL_FETCH__";
inline constexpr std::string_view kInvokeKeyPlaceholder = "__WM_INVOKE_KEY__";
inline constexpr std::string_view kWirePlaceholder = "__WM_WIRE__";

// Replaces every occurrence of each placeholder, in the order encoder, OS name, channel-data
// command, invocation key; then the wire names (call address, header names, message handler)
// from the shell's own constants, so the two sides never spell them apart.
std::string render_call_script(const CallScriptParts& parts);

// The shell's own template and message encoder, compiled in.
std::string_view call_script_template();
std::string_view message_encoder_source();

}  // namespace wickmere
