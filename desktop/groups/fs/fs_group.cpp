#include "groups/fs/fs_group.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include "groups/fs/file_scope.hpp"
#include "groups/fs/file_writer.hpp"
#include "groups/fs/scope_folders.hpp"
#include "groups/fs/write_request.hpp"

namespace kestrune {

namespace {

using namespace wickmere;
namespace stdfs = std::filesystem;

// Made by the set-up and only read afterwards; what the user hands over lives in the shell's
// `GrantedPaths`, which has its own lock.
struct FsState {
  fs::PatternOptions patternOptions;
  fs::ScopeFolders folders;
  fs::FileScope scope;
};

std::expected<void, std::string> set_up(FsState& state, GroupServices& shell) {
  const auto& settings = shell.configuration().pluginSettings;
  if (auto found = settings.find("fs"); found != settings.end() && found->second.is_object()) {
    if (auto dot = found->second.find("requireLiteralLeadingDot");
        dot != found->second.end() && !dot->is_null()) {
      if (!dot->is_boolean()) {
        return std::unexpected(
            std::string("the file group's setting requireLiteralLeadingDot must be true or false"));
      }
      state.patternOptions.requireLiteralLeadingDot = dot->get<bool>();
    }
  }
  state.folders = fs::scope_folders_from(
      [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      shell.configuration().bundleIdentifier, shell.executable_path());
  state.scope = fs::FileScope(state.patternOptions);
  std::expected<void, std::string> added;
  shell.read_authority([&](const kestrune::CommandAuthority& authority) {
    if (auto values = authority.groupScopeValues.find("fs"); values != authority.groupScopeValues.end()) {
      added = state.scope.add(values->second.allow, values->second.deny, state.folders);
    }
  });
  return added;
}

// Dropped files become reachable on their own, dropped folders with everything beneath them.
void on_event(FsState&, GroupServices& shell, const AppEvent& event) {
  if (event.kind != AppEventKind::FilesDropped) return;
  for (const stdfs::path& dropped : event.paths) {
    std::error_code failed;
    const bool folder = stdfs::is_directory(dropped, failed);
    const stdfs::path resolved = stdfs::weakly_canonical(dropped, failed);
    for (const stdfs::path& path : {dropped, failed ? dropped : resolved}) {
      if (folder) {
        shell.granted_paths().add_tree(path);
      } else {
        shell.granted_paths().add_file(path);
      }
    }
  }
}

std::optional<std::string> header(const CommandCall& call, std::string_view name) {
  auto found = call.headers.find(name);
  if (found == call.headers.end()) return std::nullopt;
  return found->second;
}

// The path the scope judges and the write goes to: absolute, with every link on the way
// followed, the file's own included when it exists. A grant names a place: when a folder on the
// chosen path has become a link to another folder since, the path resolves there, outside the
// grant, and the writer then reaches the folder without following links, so the check and the
// write see the same place.
stdfs::path resolve(const stdfs::path& path) {
  std::error_code failed;
  const stdfs::path absolute = stdfs::absolute(path, failed);
  if (failed) return path.lexically_normal();
  stdfs::path resolved = stdfs::weakly_canonical(absolute, failed);
  if (failed) return absolute.lexically_normal();
  return resolved;
}

CommandResult write_text_file(FsState& state, CommandCall& call) {
  auto path = fs::path_from_header(header(call, "path"));
  if (!path) return std::unexpected(path.error());
  if (!std::holds_alternative<Bytes>(call.payload)) {
    return std::unexpected(std::string("the file's text must travel as the raw body"));
  }
  const fs::WriteOptions options = fs::options_from_header(header(call, "options"));
  auto based = fs::with_base_folder(*path, options, state.folders);
  if (!based) return std::unexpected(based.error());
  const std::string shown = path->string();
  const stdfs::path target = resolve(*based);

  // The scope the permission list gives the command, read from the grants that let this call in.
  fs::FileScope commandScope(state.patternOptions);
  std::expected<void, std::string> read;
  call.shell().read_authority([&](const kestrune::CommandAuthority& authority) {
    for (const CommandGrant& grant : call.grants) {
      if (!grant.scopeKey) continue;
      auto values = authority.commandScopeValues.find(*grant.scopeKey);
      if (values == authority.commandScopeValues.end()) continue;
      if (read) read = commandScope.add(values->second.allow, values->second.deny, state.folders);
    }
  });
  if (!read) return std::unexpected(read.error());
  if (!fs::scope_permits(target, state.scope, commandScope, call.shell().granted_paths().covers(target))) {
    return std::unexpected("forbidden path: " + shown);
  }
  if (auto written = fs::write_file(target, shown, call.raw_body(), options); !written) {
    return std::unexpected(written.error());
  }
  return Json(nullptr);
}

}  // namespace

CommandGroup fs_group() {
  return make_group<FsState>("fs", {{"write_text_file", write_text_file}})
      .setup(set_up)
      .on_event(on_event)
      .build();
}

}  // namespace kestrune
