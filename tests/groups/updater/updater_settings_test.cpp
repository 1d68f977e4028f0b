// The updater's settings as the configuration gives them.
#include "groups/updater/updater_settings.hpp"

#include <gtest/gtest.h>

namespace kestrune::updater {
namespace {

// Settings parsing is tested on its own: endpoints and pubkey are read as given, and each input
// that cannot be honoured gets an exact error.
TEST(UpdaterSettings, ReadsEndpointsAndKeyAndRefusesWhatCannotBeHonoured) {
  using Json = nlohmann::json;
  const auto ok = read_updater_settings(Json::parse(R"({"endpoints":["https://u.test/latest.json"],"pubkey":"a2V5"})"));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->endpoints, std::vector<std::string>{"https://u.test/latest.json"});
  EXPECT_EQ(ok->pubkey, "a2V5");
  // Without endpoints the list is empty rather than an error, and unknown keys such as "windows"
  // are ignored.
  EXPECT_TRUE(read_updater_settings(Json::parse(R"({"pubkey":"k","windows":{"installMode":"quiet"}})"))->endpoints.empty());

  // A null document reports the missing pubkey; any scheme but https is refused; the kebab-case
  // spelling is reported under its camelCase name, and giving both spellings counts as a
  // duplicate.
  const std::pair<const char*, std::string> refused[] = {
      {R"({"endpoints":["https://u.test/x"]})", "missing field `pubkey`"},
      {"null", "missing field `pubkey`"},
      {R"({"endpoints":["http://u.test/x"],"pubkey":"k"})", std::string(kEndpointNotSecure)},
      {R"({"endpoints":["ftp://u.test/x"],"pubkey":"k"})", std::string(kEndpointNotSecure)},
      {R"({"endpoints":["not an address"],"pubkey":"k"})", "relative URL without a base"},
      {R"({"pubkey":"k","dangerousAcceptInvalidCerts":true})",
       "`dangerousAcceptInvalidCerts` is not supported: updates are only fetched over HTTPS with verified certificates"},
      {R"({"pubkey":"k","dangerous-insecure-transport-protocol":true})",
       "`dangerousInsecureTransportProtocol` is not supported: updates are only fetched over HTTPS with verified "
       "certificates"},
      {R"({"pubkey":"k","dangerousAcceptInvalidHostnames":false,"dangerous-accept-invalid-hostnames":false})",
       "duplicate field `dangerousAcceptInvalidHostnames`"},
  };
  for (const auto& [text, error] : refused) {
    const auto settings = read_updater_settings(Json::parse(text));
    ASSERT_FALSE(settings.has_value()) << text;
    EXPECT_EQ(settings.error(), error) << text;
  }
  // Only turning a dangerous option on is refused; an explicit false is accepted.
  EXPECT_TRUE(read_updater_settings(Json::parse(R"({"pubkey":"k","dangerousAcceptInvalidCerts":false})")).has_value());
}

}  // namespace
}  // namespace kestrune::updater
