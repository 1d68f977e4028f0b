// The updater's side of the update bench: the shipped updater group in a shell without a
// window, its libcurl client also trusting the bench server's authority. It checks, then
// downloads, verifies and installs over the application folder of the given program, and
// prints one JSON line with the times and the process's peak resident memory.
//
//   update_bench_driver <manifest URL> <public key (Base64)> <CA file> <program in a Kestrune.app>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "context/app_context.hpp"
#include "groups/updater/http/curl_http_client.hpp"
#include "groups/updater/updater_group.hpp"
#include "shell/fake_platform.hpp"
#include "shell/shell.hpp"

namespace {

using wickmere::Json;
constexpr std::string_view kKey = "bench-invocation-key";

long peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

std::optional<wickmere::CallAnswer> send(wickmere::Shell& shell, wickmere::testing::FakePlatform& platform,
                                         const std::string& command, const Json& arguments) {
  wickmere::IncomingCall call;
  call.command = command;
  call.invokeKey = kKey;
  call.pageUri = "wickmere://localhost/index.html";
  call.windowLabel = "main";
  call.webviewLabel = "main";
  call.contentType = "application/json";
  call.openBody = [text = arguments.dump()] { return wickmere::reader_of_text(text); };
  auto answer = std::make_shared<std::optional<wickmere::CallAnswer>>();
  shell.handle_call(std::move(call), [answer](wickmere::CallAnswer a) { *answer = std::move(a); });
  platform.run_until([&] { return answer->has_value(); }, std::chrono::minutes(10));
  return *answer;
}

Json body_of(const std::optional<wickmere::CallAnswer>& answer) {
  if (!answer) return "no answer";
  if (const auto* json = std::get_if<Json>(&answer->body)) return *json;
  // Answers whose key order matters come as ordered JSON; the driver only reads their fields.
  if (const auto* ordered = std::get_if<wickmere::OrderedJson>(&answer->body)) return Json::parse(ordered->dump());
  return "bytes";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <manifest URL> <public key> <CA file> <program>\n", argv[0]);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  kestrune::updater::UpdaterSeams seams;
  seams.client = kestrune::updater::make_curl_http_client(std::string(argv[3]));
  seams.privileged = kestrune::updater::make_system_replacement();
  seams.executablePath = argv[4];
  seams.settings = Json{{"endpoints", {argv[1]}}, {"pubkey", argv[2]}};

  wickmere::ShellBuilder builder{std::string(kKey), ""};
  builder.add_group(kestrune::updater::make_updater_group(std::move(seams)));
  auto context = kestrune::build_context(std::unique_ptr<kestrune::EmbeddedAssets>{});
  if (!context) return 1;
  auto shell = std::move(builder).build(std::move(*context));
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  wickmere::testing::FakePlatform platform;
  (*shell)->attach_platform(&platform);

  const auto checkStart = Clock::now();
  const auto found = send(**shell, platform, "plugin:updater|check", Json::object());
  const auto checkEnd = Clock::now();
  if (!found || !found->ok || !body_of(found).is_object()) {
    std::fprintf(stderr, "check: %s\n", body_of(found).dump().c_str());
    return 1;
  }
  const long beforeKib = peak_kib();
  const auto installStart = Clock::now();
  const auto installed = send(**shell, platform, "plugin:updater|download_and_install",
                              Json{{"onEvent", "__CHANNEL__:1"}, {"rid", body_of(found)["rid"]}});
  const auto installEnd = Clock::now();
  if (!installed || !installed->ok) {
    std::fprintf(stderr, "download_and_install: %s\n", body_of(installed).dump().c_str());
    return 1;
  }
  auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
  std::printf("%s\n", Json{{"checkMs", ms(checkStart, checkEnd)},
                           {"installMs", ms(installStart, installEnd)},
                           {"peakKiBBeforeDownload", beforeKib},
                           {"peakKiB", peak_kib()},
                           {"events", platform.delivered.size()}}
                          .dump()
                          .c_str());
  std::fflush(stdout);
  // Ending here without tearing the shell down keeps the figures about the update alone.
  std::_Exit(0);
}
