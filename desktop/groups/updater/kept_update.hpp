#pragma once
// What the updater keeps in the calling window's resource table: an update a check found, and
// an archive a download fetched and verified. The page holds them by resource id.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "groups/updater/update_record.hpp"
#include "shell/resource_table.hpp"

namespace kestrune::updater {

struct KeptUpdate final : wickmere::Resource {
  explicit KeptUpdate(UpdateRecord update) : record(std::move(update)) {}
  const UpdateRecord record;  // downloads work on a copy, so a failed one can be tried again
};

struct DownloadedArchive final : wickmere::Resource {
  explicit DownloadedArchive(std::vector<std::uint8_t> archive) : bytes(std::move(archive)) {}
  const std::vector<std::uint8_t> bytes;
};

// The check's answer: {rid, currentVersion, version, date, body, rawJson}.
inline nlohmann::json check_answer(wickmere::ResourceId rid, const UpdateRecord& update) {
  nlohmann::json answer = nlohmann::json::object();
  answer["rid"] = rid;
  answer["currentVersion"] = update.currentVersion.to_string();
  answer["version"] = update.version.to_string();
  answer["date"] = update.date ? nlohmann::json(update.date->to_string()) : nlohmann::json(nullptr);
  answer["body"] = update.notes ? nlohmann::json(*update.notes) : nlohmann::json(nullptr);
  answer["rawJson"] = update.rawJson;
  return answer;
}

}  // namespace kestrune::updater
