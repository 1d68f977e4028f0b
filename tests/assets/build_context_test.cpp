// The context as the start-up routine receives it from the context thread, built around the
// real page asset table.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.hpp"
#include "context/page_api_scripts.hpp"
#include "assets/asset_protocol.hpp"
#include "assets/page_asset_table.hpp"

namespace {

// Reads the whole file in binary mode so the bytes compare exactly with what the table serves; a
// file that cannot be opened is reported as a non-fatal failure naming the path, and the empty
// string returned then fails the comparison that follows.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The context is built once for the whole suite, not per test: every test reads the same heap
// object through context(), and it is freed only after the last test.
class BuildContext : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // context_thread_body takes the table by value and returns either the built context or an
    // error text, which is printed if building fails.
    auto built = kestrune::context_thread_body(kestrune::make_page_asset_table());
    // ASSERT_TRUE returns from this static function on failure, so no context is created and
    // s_context stays null.
    ASSERT_TRUE(built.has_value()) << built.error();
    // Moving out of the result keeps the asset table built just above inside the context; the last
    // test relies on this.
    s_context = new kestrune::AppContext(std::move(*built));
  }
  static void TearDownTestSuite() {
    delete s_context;
    s_context = nullptr;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite, when s_context is non-null.
  static const kestrune::AppContext& context() { return *s_context; }

 private:
  static inline kestrune::AppContext* s_context = nullptr;
};

TEST_F(BuildContext, HoldsTheConfigurationAndPackageDetails) {
  EXPECT_EQ(context().configuration.productTitle, "Kestrune");
  EXPECT_EQ(context().configuration.appVersion, "1.0.1");
  EXPECT_EQ(context().configuration.bundleIdentifier, "com.quorvane.kestrune");
  // The updater is the group that has plugin settings; the configuration test shows it is the only
  // one.
  EXPECT_TRUE(context().configuration.pluginSettings.contains("updater"));
  EXPECT_EQ(context().packageDetails.displayName, "Kestrune");
  EXPECT_EQ(context().packageDetails.packageVersion.to_string(), "1.0.1");
}

TEST_F(BuildContext, NoApplicationIconAndThe32By32DefaultWindowIcon) {
  EXPECT_FALSE(context().applicationIconImage.has_value());
  ASSERT_TRUE(context().defaultWindowIcon.has_value());
  const kestrune::IconPixels& icon = *context().defaultWindowIcon;
  EXPECT_EQ(icon.pixelWidth, 32u);
  EXPECT_EQ(icon.pixelHeight, 32u);
  // 32 by 32 pixels at four bytes each for red, green, blue and alpha gives 32 * 32 * 4 = 4096
  // bytes.
  EXPECT_EQ(icon.rgbaPixels.size(), 4096u);
  // A view of the program's constant pixels, not a copy.
  EXPECT_EQ(icon.rgbaPixels.data(), kestrune::default_window_icon().rgbaPixels.data());
}

// The expected names are in ascending order, the order the loop below collects them from the
// manifest map, so the comparison checks both the set of names and that order.
TEST_F(BuildContext, AuthorityHasFifteenManifestsAnd115GrantsAndNothingElse) {
  const kestrune::CommandAuthority& authority = context().commandAuthority;
  std::vector<std::string> names;
  for (const auto& [name, manifest] : authority.manifests) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                             "core:path", "core:resources", "core:tray", "core:webview",
                                             "core:window", "dialog", "fs", "process", "store", "updater"}));
  EXPECT_EQ(authority.grantedCommands.size(), 115u);
  EXPECT_TRUE(authority.refusedCommands.empty());
  EXPECT_TRUE(authority.commandScopeValues.empty());
  EXPECT_TRUE(authority.groupScopeValues.empty());
  // False means the local page's own application commands are routed without a grant check.
  EXPECT_FALSE(authority.appCommandsChecked);
}

// The scripts are views into constant text; each one must equal its source file in the page API
// folder, in the order core, dialog, fs, process, store, updater.
TEST_F(BuildContext, SixPageApiScriptsInOrderAndByteForByte) {
  ASSERT_TRUE(context().pageApiScripts.has_value());
  const std::vector<std::string_view>& scripts = *context().pageApiScripts;
  const std::vector<std::string> files{"core", "dialog", "fs", "process", "store", "updater"};
  ASSERT_EQ(scripts.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Compares the string_view content with the file's bytes; the trailing file name tells which
    // script differs.
    EXPECT_EQ(scripts[i], read_file(std::string(KESTRUNE_PAGE_API_DIR) + "/" + files[i] + ".js")) << files[i];
  }
}

TEST_F(BuildContext, ServesThePageFromTheTableItWasGiven) {
  // assetTable is held behind a pointer, so it is dereferenced here.
  const kestrune::EmbeddedAssets& assets = *context().assetTable;
  // The entry's bytes are the program's constants, so the table was moved in, not rebuilt.
  EXPECT_EQ(assets.assets_iter().at(0).second.data(),
            kestrune::make_page_asset_table().assets_iter().at(0).second.data());

  // assets_get hands back the page decompressed, and it must equal the source file exactly.
  const std::string page = read_file(KESTRUNE_PAGE_PATH);
  const auto got = assets.assets_get("/index.html");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(std::string(got->begin(), got->end()), page);

  // A request for the root of the page scheme is answered with the index page, so "/" maps to
  // "/index.html" here, with status 200 and type text/html.
  const auto answer = kestrune::answer_asset_request(assets, "wickmere://localhost/", "wickmere://localhost");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.contentType, "text/html");
  EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), page);
}

}  // namespace
