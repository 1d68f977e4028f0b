/*
 * Builds the call script by text substitution into the template. Four placeholders get this
 * launch's values, and the fifth gets a JSON object of wire names taken from call_wire's
 * constants.
 */
#include "shell/call_script.hpp"

#include <nlohmann/json.hpp>

#include "shell/call_wire.hpp"
#include "shell/embedded_scripts.hpp"

namespace wickmere {

namespace {
// The search resumes just past the inserted value, so a value that itself contains the placeholder
// is not expanded again, and the loop still ends.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// Quotes and escapes the text as a JSON string literal; invalid UTF-8 is replaced rather than
// thrown on.
std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

std::string render_call_script(const CallScriptParts& parts) {
  std::string script(parts.templateText);
  replace_all(script, kEncoderPlaceholder, parts.encoderSource);
  replace_all(script, kOsNamePlaceholder, json_string(parts.osName));
  replace_all(script, kChannelFetchPlaceholder, json_string(parts.channelFetchKey));
  replace_all(script, kInvokeKeyPlaceholder, json_string(parts.invocationKey));
  const nlohmann::json wire = {
      {"callUrl", std::string(kPageOrigin) + std::string(kCallPathPrefix)},
      {"callbackHeader", kCallbackHeader},
      {"errorHeader", kErrorHeader},
      {"invokeKeyHeader", kInvokeKeyHeader},
      {"answerHeader", kAnswerHeader},
      {"acceptEncodingHeader", kAcceptEncodingHeader},
      {"answerEncodingHeader", kAnswerEncodingHeader},
      {"gzipEncoding", kGzipEncoding},
      {"messageHandler", kScriptMessageHandlerName},
  };
  // The wire object goes in unquoted, as a bare object literal in the script.
  replace_all(script, kWirePlaceholder, wire.dump());
  return script;
}

std::string_view call_script_template() { return kestrune::embedded::kCallScriptTemplate; }
std::string_view message_encoder_source() { return kestrune::embedded::kMessageEncoder; }

}  // namespace wickmere
