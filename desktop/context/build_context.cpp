#include "context/app_context.hpp"
#include "context/page_api_scripts.hpp"

namespace kestrune {
namespace {

// The context thread reports a failed construction in the same words whatever failed, followed
// by the parse error's own description.
constexpr std::string_view kUnwrapFailure = "called `Result::unwrap()` on an `Err` value: ";

std::unexpected<std::string> construction_failed(const std::string& description) {
  return std::unexpected(std::string(kUnwrapFailure) + description);
}

}  // namespace

std::expected<AppContext, std::string> build_context(std::unique_ptr<EmbeddedAssets> assetTable) {
  AppConfiguration configuration = make_app_configuration();

  auto packageDetails = make_package_details();
  if (!packageDetails) return construction_failed(packageDetails.error());

  // The manifests, then the granted commands with their compiled window patterns.
  auto commandAuthority = make_command_authority();
  if (!commandAuthority) return construction_failed(commandAuthority.error());

  // Nothing is placed into the result before every part has been made, so a failure above
  // never hands on part of a context.
  AppContext context;
  const bool installsPageApi = configuration.appSettings.globalPageApi;
  context.configuration = std::move(configuration);
  context.packageDetails = std::move(*packageDetails);
  context.applicationIconImage = std::nullopt;
  context.defaultWindowIcon = default_window_icon();
  context.commandAuthority = std::move(*commandAuthority);
  context.assetTable = std::move(assetTable);
  // Without the page API object the page takes its browser road, so no script is injected.
  if (installsPageApi) context.pageApiScripts = page_api_scripts();
  return context;
}

}  // namespace kestrune
