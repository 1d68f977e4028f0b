#pragma once
// What the updater keeps in the calling window's resource table: an update a check found, and
// an archive a download fetched and verified. The page holds them by resource id.
#include <memory>

#include <nlohmann/json.hpp>

#include "groups/updater/download/staged_archive.hpp"
#include "groups/updater/manifest/update_record.hpp"
#include "shell/resource_table.hpp"

namespace kestrune::updater {

struct KeptUpdate final : wickmere::Resource {
  explicit KeptUpdate(UpdateRecord update) : record(std::move(update)) {}
  const UpdateRecord record;  // downloads work on a copy, so a failed one can be tried again
};

struct DownloadedArchive final : wickmere::Resource {
  explicit DownloadedArchive(std::shared_ptr<StagedArchive> archive) : staged(std::move(archive)) {}
  const std::shared_ptr<StagedArchive> staged;  // its file goes with the last holder
};

// The check's answer: {rid, currentVersion, version, date, body, rawJson}, in this order.
inline nlohmann::ordered_json check_answer(wickmere::ResourceId rid, const UpdateRecord& update) {
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["rid"] = rid;
  answer["currentVersion"] = update.currentVersion.to_string();
  answer["version"] = update.version.to_string();
  answer["date"] = update.date ? nlohmann::ordered_json(update.date->to_string()) : nlohmann::ordered_json(nullptr);
  answer["body"] = update.notes ? nlohmann::ordered_json(*update.notes) : nlohmann::ordered_json(nullptr);
  answer["rawJson"] = update.rawJson;
  return answer;
}

}  // namespace kestrune::updater
