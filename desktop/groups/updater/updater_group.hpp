#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "groups/updater/download/update_download.hpp"
#include "groups/updater/http/http_client.hpp"
#include "groups/updater/install/bundle_installer.hpp"
#include "groups/updater/install/privileged_replacement.hpp"
#include "shell/command_group.hpp"

namespace kestrune {

// The updater group ("updater"): checks, downloads, verifies and installs updates. Its endpoints
// and public key come only from the configuration's "updater" settings.
wickmere::CommandGroup updater_group();

namespace updater {

// What the shipped group takes from the system, replaceable in tests.
struct UpdaterSeams {
  std::shared_ptr<HttpClient> client;
  std::shared_ptr<PrivilegedReplacement> privileged;
  FolderMoves moves = system_folder_moves();
  // The running program; none: the one the shell saw at start.
  std::optional<std::filesystem::path> executablePath;
  // The "updater" settings; none: the configuration's entry.
  std::optional<nlohmann::json> settings;
  // The largest archive a download takes; the program keeps the shipped cap.
  std::uint64_t maxArchiveBytes = kMaxArchiveBytes;
};

wickmere::CommandGroup make_updater_group(UpdaterSeams seams);

}  // namespace updater
}  // namespace kestrune
