#pragma once
// What the store benches' drivers share: a shell with the store group, as the application
// registers it, on a platform without a window, with the data folder wherever the driver says;
// and the clock and memory readings they print.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "context/app_context.hpp"
#include "groups/store/store_group.hpp"
#include "shell/fake_platform.hpp"
#include "shell/shell.hpp"
#include "system/free_memory.hpp"

namespace store_bench {

using wickmere::Json;
using Clock = std::chrono::steady_clock;
inline constexpr std::string_view kKey = "bench-invocation-key";

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A line of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
inline long status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return -1;
}
inline long resident_kib() { return status_kib("VmRSS:"); }

// The driver's data folder, its first argument: the process set up as the program sets itself
// up (its memory policy), with that folder as the user's data folder. Ends the run with the
// usage when fewer than `needed` arguments were given.
inline std::filesystem::path prepare_driver(int argc, char** argv, int needed, const char* usage) {
  if (argc < needed + 1) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
    std::exit(2);
  }
  kestrune::system::keep_freed_memory_for_reuse();
  ::setenv("XDG_DATA_HOME", argv[1], 1);
  return argv[1];
}

struct StoreShell {
  wickmere::testing::FakePlatform platform;
  std::unique_ptr<wickmere::Shell> shell;

  StoreShell() {
    wickmere::ShellBuilder builder{std::string(kKey), ""};
    builder.add_group(kestrune::store_group());
    auto context = kestrune::build_context(std::unique_ptr<kestrune::EmbeddedAssets>{});
    if (!context) std::exit(1);
    auto built = std::move(builder).build(std::move(*context));
    if (!built) {
      std::fprintf(stderr, "%s\n", built.error().c_str());
      std::exit(1);
    }
    shell = std::move(*built);
    shell->attach_platform(&platform);
  }

  // The call as the page's call script sends it; ends the run on anything but an ok answer.
  wickmere::CallAnswer send(const std::string& command, std::string body) {
    wickmere::IncomingCall call;
    call.command = "plugin:store|" + command;
    call.invokeKey = kKey;
    call.pageUri = "wickmere://localhost/index.html";
    call.windowLabel = "main";
    call.webviewLabel = "main";
    call.contentType = "application/json";
    call.openBody = [text = std::move(body)] { return wickmere::reader_of_text(text); };
    auto answer = std::make_shared<std::optional<wickmere::CallAnswer>>();
    shell->handle_call(std::move(call), [answer](wickmere::CallAnswer a) { *answer = std::move(a); });
    platform.run_until([&] { return answer->has_value(); }, std::chrono::minutes(10));
    if (!answer->has_value() || !(*answer)->ok) {
      std::fprintf(stderr, "%s did not answer ok\n", command.c_str());
      std::exit(1);
    }
    return std::move(**answer);
  }

  // The page's load of "inventory.json"; its store's id as JSON text.
  std::string load() {
    const auto answer = send("load", R"({"path":"inventory.json","options":{"autoSave":200}})");
    const auto* rid = std::get_if<Json>(&answer.body);
    if (!rid || !rid->is_number_unsigned()) std::exit(1);
    return rid->dump();
  }

  // Runs what the calls left behind on the main loop (an automatic save's timer, a change
  // event), so that its CPU and memory count for the call that caused it.
  void settle() { platform.run_until([] { return false; }, std::chrono::milliseconds(100)); }
};

}  // namespace store_bench
