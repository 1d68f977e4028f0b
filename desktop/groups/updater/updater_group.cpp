/*
 * Builds the "updater" command group with check, download, install and download_and_install, all
 * sharing one UpdaterState that set_up fills from the settings, package version and executable
 * path. check runs a manifest check and keeps any update it finds as a resource, whose id the page
 * passes back. download and download_and_install fetch that update's archive, send progress over a
 * channel, and verify its signature against the configured public key before answering. Transfers
 * answer through deferred answers, whose cancellation cancels the running transfer, and follow-up
 * work is posted to the shell's run time.
 */
#include "groups/updater/updater_group.hpp"

#include "groups/updater/download/update_download.hpp"
#include "groups/updater/http/curl_http_client.hpp"
#include "groups/updater/http/web_address.hpp"
#include "groups/updater/install/bundle_location.hpp"
#include "groups/updater/kept_update.hpp"
#include "groups/updater/manifest/manifest_check.hpp"
#include "groups/updater/signature/update_signature.hpp"
#include "groups/updater/updater_settings.hpp"
#include "shell/command_args.hpp"

namespace kestrune {
namespace updater {
namespace {

using wickmere::Args;
using wickmere::CommandCall;
using wickmere::CommandResult;
using wickmere::GroupServices;
using wickmere::Json;

struct UpdaterState {
  UpdaterSeams seams;
  UpdaterSettings settings;
  SemanticVersion currentVersion;
  std::filesystem::path executable;
  std::optional<std::filesystem::path> applicationFolder;
};

// Work that follows a transfer runs on the shell's run time, not on the HTTP client's thread.
Post run_time_post(GroupServices& services) {
  // The lambda holds services by reference, so the GroupServices must outlive every posted task.
  return [&services](std::function<void()> task) { services.spawn(std::move(task)); };
}

// A time limit longer than any the client can keep is the longest it can keep, never a number
// that wrapped around to nothing.
std::optional<std::chrono::milliseconds> read_timeout(Args& a) {
  using std::chrono::milliseconds;
  const Json* value = a.find("timeout");
  if (value == nullptr || value->is_null()) return std::nullopt;
  // Example: an unsigned 18446744073709551615 becomes 9223372036854775807 milliseconds, the
  // longest count, rather than wrapping around.
  constexpr auto longest = milliseconds::max().count();
  // A non-negative signed integer is read as unsigned; a negative integer falls through to the
  // invalid-argument error.
  if (value->is_number_unsigned() || (value->is_number_integer() && value->get<std::int64_t>() >= 0)) {
    return milliseconds(std::min<std::uint64_t>(value->get<std::uint64_t>(), longest));
  }
  if (value->is_number_float() && value->get<double>() >= 0) {
    const double asked = value->get<double>();
    // Fractions are cut toward zero, so 1500.9 gives 1500 ms.
    return asked >= static_cast<double>(longest) ? milliseconds::max() : milliseconds(static_cast<std::int64_t>(asked));
  }
  // Any other value, such as a negative number or a string, fails the arguments and leaves no time
  // limit.
  a.fail(a.invalid("timeout", "a number of milliseconds"));
  return std::nullopt;
}

// The request settings a download may give in place of the check's.
struct DownloadOverrides {
  std::optional<HeaderList> headers;
  std::optional<std::chrono::milliseconds> timeout;
};

// A header list that cannot be sent is reported as the arguments' error, after the time limit's.
DownloadOverrides read_overrides(Args& a) {
  const Json headers = a.json_or_null("headers");
  DownloadOverrides overrides;
  overrides.timeout = read_timeout(a);
  if (!headers.is_null()) {
    auto list = read_request_headers(headers);
    if (!list) {
      a.fail(std::move(list.error()));
    } else {
      overrides.headers = std::move(*list);
    }
  }
  return overrides;
}

DownloadRequest download_request(const UpdaterState& state, const UpdateRecord& update,
                                 const DownloadOverrides& overrides) {
  // Headers given to the download replace the update's list as a whole rather than merging with
  // it; a timeout given here overrides the update's.
  return {update.downloadUrl,       overrides.headers.value_or(update.headers),
          overrides.timeout ? overrides.timeout : update.timeout,
          update.proxy,             update.applicationFolder,
          state.seams.maxArchiveBytes};
}

// The signature check and then the installation; nothing is installed unless the archive is
// the maker's own.
std::expected<void, std::string> verify_and_install(const UpdaterState& state, const UpdateRecord& update,
                                                    const StagedArchive& archive) {
  // This is checked before the archive is read, so an executable outside an application folder
  // fails without any verification work.
  if (!update.applicationFolder) return std::unexpected(not_in_application_folder(state.executable));
  const ArchiveSource source(archive.file());
  if (auto verified = verify_update_signature(source, update.signature, state.settings.pubkey); !verified) {
    return verified;
  }
  return BundleInstaller(state.seams.privileged, state.seams.moves)
      .install(source, *update.applicationFolder, update.version);
}

CommandResult check(UpdaterState& state, CommandCall& call) {
  Args a(call);
  // headers is fetched early but parsed only after `a` has reported its own errors, so argument
  // errors come first.
  const Json headers = a.json_or_null("headers");
  CheckOptions options;
  options.timeout = read_timeout(a);
  options.proxy = a.text_or("proxy", std::nullopt);
  options.target = a.text_or("target", std::nullopt);
  options.allowDowngrades = a.flag_or("allowDowngrades", false).value_or(false);
  if (!a) return a.error();
  auto headerList = read_request_headers(headers);
  if (!headerList) return std::unexpected(headerList.error());
  options.headers = std::move(*headerList);
  if (options.proxy) {
    // The proxy is only validated here; the request carries the text, not the parsed address.
    if (auto proxy = parse_web_address(*options.proxy); !proxy) return std::unexpected(proxy.error());
  }

  CheckRequest request{state.settings.endpoints, state.currentVersion, std::move(options), state.applicationFolder};
  auto later = call.defer();
  wickmere::ResourceTable* resources = &call.resources();
  auto run = start_manifest_check(state.seams.client, std::move(request), run_time_post(call.shell()),
                                  [later, resources](CheckResult result) {
                                    if (!result) return later.reject(result.error());
                                    // When no update is found, or the call was cancelled, the
                                    // answer is null and nothing is stored, so a cancelled check
                                    // leaves no resource behind.
                                    if (!*result || later.cancelled()) return later.resolve(Json(nullptr));
                                    const auto rid = resources->add(std::make_shared<KeptUpdate>(std::move(**result)));
                                    // The page gets the resource id with the record, to pass back
                                    // as "rid" or "updateRid".
                                    later.resolve(check_answer(rid, resources->get_as<KeptUpdate>(rid)->record));
                                  });
  // The cancel handler holds run, so the check can still be cancelled after this command has
  // returned.
  later.on_cancel([run] { run->cancel(); });
  return wickmere::answered_later();
}

// The download shared by "download" and "download_and_install"; `finish` gets the archive.
CommandResult start_download(UpdaterState& state, CommandCall& call,
                             std::function<void(const wickmere::DeferredAnswer&, const UpdateRecord&,
                                                std::shared_ptr<StagedArchive>)>
                                 finish) {
  Args a(call);
  auto channel = a.channel("onEvent");
  auto update = a.resource<KeptUpdate>("rid");
  auto overrides = read_overrides(a);
  if (!a) return a.error();

  auto later = call.defer();
  auto run = start_update_download(
      state.seams.client, download_request(state, (*update)->record, overrides),
      // The page may be gone; an event it cannot get is no reason to stop.
      [channel = *channel](nlohmann::ordered_json event) { channel.send(std::move(event)); },
      run_time_post(call.shell()),
      [later, channel = *channel, update = *update, finish = std::move(finish)](DownloadResult result) {
        // The channel is closed before any outcome is given, so the page gets no events after the
        // answer.
        channel.close();
        if (!result) return later.reject(result.error());
        finish(later, update->record, std::move(*result));
      });
  later.on_cancel([run] { run->cancel(); });
  return wickmere::answered_later();
}

CommandResult download_and_install(UpdaterState& state, CommandCall& call) {
  // An update that could not be installed is not worth downloading.
  Args a(call);
  // When rid reads but there is no application folder, an unknown rid is reported first, then the
  // folder error, all before any download starts.
  if (auto rid = a.u32("rid"); rid && !state.applicationFolder) {
    if (!call.resources().get_as<KeptUpdate>(*rid)) return std::unexpected(wickmere::resource_id_invalid(*rid));
    return std::unexpected(not_in_application_folder(state.executable));
  }
  return start_download(state, call, [&state](const wickmere::DeferredAnswer& later, const UpdateRecord& update,
                                              std::shared_ptr<StagedArchive> archive) {
    auto installed = verify_and_install(state, update, *archive);
    if (!installed) return later.reject(installed.error());
    later.resolve(Json(nullptr));
  });
}

CommandResult download(UpdaterState& state, CommandCall& call) {
  wickmere::ResourceTable* resources = &call.resources();
  return start_download(state, call, [&state, resources](const wickmere::DeferredAnswer& later,
                                                         const UpdateRecord& update,
                                                         std::shared_ptr<StagedArchive> archive) {
    if (auto verified = verify_update_signature(ArchiveSource(archive->file()), update.signature,
                                                state.settings.pubkey);
        !verified) {
      return later.reject(verified.error());
    }
    // A cancel that arrived during verification still rejects, so a cancelled call adds no archive
    // resource.
    if (later.cancelled()) return later.reject("the download was cancelled");
    // The verified archive is kept as a resource, and its id is what install takes as "bytesRid".
    later.resolve(Json(resources->add(std::make_shared<DownloadedArchive>(std::move(archive)))));
  });
}

CommandResult install(UpdaterState& state, CommandCall& call) {
  Args a(call);
  auto update = a.resource<KeptUpdate>("updateRid");
  auto archive = a.resource<DownloadedArchive>("bytesRid");
  if (!a) return a.error();
  // install checks the archive against the given update's signature, so an archive is not
  // installed under a record it has not been verified with.
  if (auto installed = verify_and_install(state, (*update)->record, *(*archive)->staged); !installed) {
    return std::unexpected(installed.error());
  }
  return Json(nullptr);
}

std::expected<void, std::string> set_up(UpdaterState& state, GroupServices& services) {
  const auto& plugins = services.configuration().pluginSettings;
  const auto entry = plugins.find("updater");
  // Settings given through the seams take precedence over the configuration's "updater" entry;
  // with neither, null is read.
  auto settings = read_updater_settings(state.seams.settings ? *state.seams.settings
                                        : entry != plugins.end() ? entry->second
                                                                 : Json(nullptr));
  if (!settings) return std::unexpected(settings.error());
  state.settings = std::move(*settings);
  state.currentVersion = services.package_details().packageVersion;
  state.executable = state.seams.executablePath.value_or(services.executable_path());
  state.applicationFolder = application_folder_of(state.executable);
  // Leftovers of unfinished installations are cleared at setup, and only when running from an
  // application folder.
  if (state.applicationFolder) clear_unfinished_installations(*state.applicationFolder);
  return {};
}

}  // namespace

wickmere::CommandGroup make_updater_group(UpdaterSeams seams) {
  // The one state is shared by all four commands through make_group.
  auto state = std::make_shared<UpdaterState>();
  state->seams = std::move(seams);
  return wickmere::make_group<UpdaterState>("updater",
                                            {{"check", check},
                                             {"download", download},
                                             {"install", install},
                                             {"download_and_install", download_and_install}},
                                            std::move(state))
      .setup(set_up)
      .build();
}

}  // namespace updater

wickmere::CommandGroup updater_group() {
  updater::UpdaterSeams seams;
  seams.client = updater::make_curl_http_client();
  // This is the production wiring: a curl HTTP client and the system's privileged replacement.
  seams.privileged = updater::make_system_replacement();
  return updater::make_updater_group(std::move(seams));
}

}  // namespace kestrune
