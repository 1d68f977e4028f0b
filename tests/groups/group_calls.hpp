#pragma once
// Calls into the dialog and file groups for their tests: a call that waits for a dialog is sent
// without waiting for its answer, the test answers the dialog, then collects the answer.
#include <memory>
#include <optional>
#include <string>

#include "shell/shell_fixture.hpp"

namespace kestrune::testing {

using wickmere::CallAnswer;
using wickmere::Json;

class GroupCalls : public wickmere::testing::ShellFixture {
 protected:
  void SetUp() override { build(); }

  // Sends the call; its answer arrives in the returned slot later.
  std::shared_ptr<std::optional<CallAnswer>> start(wickmere::IncomingCall incoming) {
    auto answer = std::make_shared<std::optional<CallAnswer>>();
    shell().handle_call(std::move(incoming), [answer](CallAnswer a) { *answer = std::move(a); });
    return answer;
  }

  // The answer of a started call, once it came: {"ok": value} or {"error": text}.
  Json finish(const std::shared_ptr<std::optional<CallAnswer>>& answer) {
    platform.run_until([&] { return answer->has_value(); });
    if (!answer->has_value()) return "<no answer>";
    const auto& got = **answer;
    const Json* body = std::get_if<Json>(&got.body);
    return Json{{got.ok ? "ok" : "error", body != nullptr ? *body : Json("<bytes>")}};
  }

  // The page's save command, answered with `path` (none: cancelled).
  Json choose_in_save_panel(const std::optional<std::filesystem::path>& path, Json options = Json::object()) {
    const std::size_t asked = platform.panels.size();
    auto answer = start(call("plugin:dialog|save", {{"options", std::move(options)}}));
    platform.run_until([&] { return platform.panels.size() > asked; });
    if (platform.panels.size() == asked) return "<no panel>";
    platform.panels.back().done(path ? wickmere::FilePanelAnswer{*path} : wickmere::FilePanelAnswer{});
    return finish(answer);
  }

  // The page's file write: the text raw, the path and options in headers as the page sends them.
  Json write(std::optional<std::string> pathHeader, const std::string& text,
             std::optional<std::string> optionsHeader = "undefined") {
    auto incoming = with_body("plugin:fs|write_text_file", "application/octet-stream", text);
    if (pathHeader) incoming.headers["path"] = *pathHeader;
    if (optionsHeader) incoming.headers["options"] = *optionsHeader;
    return finish(start(std::move(incoming)));
  }
};

// A path as the page's encodeURIComponent writes it.
inline std::string uri_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

}  // namespace kestrune::testing
