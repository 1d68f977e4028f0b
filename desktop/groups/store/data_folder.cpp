#include "groups/store/data_folder.hpp"

#include "groups/store/atomic_file_write.hpp"

namespace kestrune::store {

DataFolderSources process_data_folder_sources() { return system::process_folder_sources(); }

std::expected<std::filesystem::path, std::string> application_data_folder(const DataFolderSources& sources,
                                                                          std::string_view identifier) {
  auto base = system::user_data_folder(sources);
  if (!base) return base;
  return *base / identifier;
}

namespace {

// "." steps and doubled separators dropped, each ".." taking the step before it away (at the
// root it stays there). The result is what is opened, so a ".." never passes through a link.
std::filesystem::path lexically_resolved(const std::filesystem::path& path) {
  std::filesystem::path resolved;
  for (const auto& step : path) {
    if (step == "." || step.empty()) continue;
    if (step == "..") {
      if (resolved.has_relative_path()) resolved = resolved.parent_path();
      continue;
    }
    resolved /= step;
  }
  return resolved;
}

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_store_path(
    const std::filesystem::path& requested, const std::filesystem::path& dataFolder) {
  const std::filesystem::path folder = lexically_resolved(dataFolder);
  const std::filesystem::path resolved =
      lexically_resolved(requested.is_absolute() ? requested : dataFolder / requested);
  // Inside means below the folder, step by step; the folder itself is not a store's file.
  auto step = resolved.begin();
  bool inside = true;
  for (auto want = folder.begin(); want != folder.end(); ++want, ++step) {
    if (step == resolved.end() || *step != *want) {
      inside = false;
      break;
    }
  }
  if (!inside || step == resolved.end()) {
    return std::unexpected("the store path \"" + requested.native() +
                           "\" is outside the application's data folder " + folder.native());
  }
  // A store whose file no save can replace would take every change and keep none of them.
  if (auto tooLong = too_long_to_replace(resolved))
    return std::unexpected("the store path \"" + requested.native() + "\" cannot be saved: " + *tooLong);
  return resolved;
}

}  // namespace kestrune::store
