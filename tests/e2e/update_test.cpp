// The whole update road under Xvfb, as a user meets it: an update published with
// scripts/release.sh on a local HTTPS server is found by the page's quiet check at start, the
// prompt opens, "Install & restart" shows "Downloading…" then "Installing…", the test
// application folder is replaced by the signed one and the program relaunches into it.
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <sstream>

#include "app_folder.hpp"
#include "app_process.hpp"
#include "https_test_server.hpp"

namespace kestrune::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kHost = KESTRUNE_E2E_HOST;
const fs::path kOutput = KESTRUNE_E2E_OUTPUT;
const fs::path kSource = KESTRUNE_SOURCE_DIR;

// Runs a program (found on PATH) to its end; its exit status.
int run_program(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string base64(const std::string& text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto byte = [&](std::size_t i) -> std::uint32_t { return static_cast<std::uint8_t>(text[i]); };
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 63];
  }
  if (text.size() - i == 1) {
    const std::uint32_t group = byte(i) << 16;
    out += {kAlphabet[group >> 18 & 63], kAlphabet[group >> 12 & 63], '=', '='};
  } else if (text.size() - i == 2) {
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8;
    out += {kAlphabet[group >> 18 & 63], kAlphabet[group >> 12 & 63], kAlphabet[group >> 6 & 63], '='};
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Installs, in the page, a record of the install button's texts and a gate in front of the
// relaunch, so the test sees the folder after the installation and before the program ends.
constexpr const char* kWatchAndInstall = R"JS(
const button = document.getElementById('updateInstallBtn');
window.__texts = [];
new MutationObserver(() => window.__texts.push(button.textContent))
    .observe(button, {childList: true, characterData: true, subtree: true});
const relaunch = Wickmere.process.relaunch;
let allow;
const allowed = new Promise((resolve) => { allow = resolve; });
window.__allowRelaunch = allow;
window.__relaunchAsked = new Promise((asked) => {
  Wickmere.process.relaunch = () => { asked(); return allowed.then(() => relaunch()); };
});
button.click();
return [button.disabled, button.textContent];
)JS";

class UpdateEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { adopt_orphans(); }

  void SetUp() override {
    m_root =
        kOutput / ("update-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    m_installed = m_root / "installed" / "Kestrune.app";
    m_seams = (m_root / "seams.json").string();
    ASSERT_EQ(make_keys("key"), 0);
    m_program = make_app_folder(m_installed, "kestrune-host", kHost);
    std::ofstream(m_installed / "Contents" / "Resources" / "old.txt") << "only in the old version";
  }
  void TearDown() override { fs::remove_all(m_root); }

  int make_keys(const std::string& name) {
    return run_program({"minisign", "-G", "-W", "-p", (m_root / (name + ".pub")).string(), "-s",
                        (m_root / (name + ".sec")).string()});
  }

  // The maker's side: a new application folder, packed and signed by scripts/release.sh with the
  // named key, published on the server.
  void publish(const std::string& key) {
    const fs::path release = m_root / "release" / "Kestrune.app";
    fs::create_directories(release / "Contents" / "MacOS");
    fs::create_directories(release / "Contents" / "Resources");
    std::ofstream(release / "Contents" / "Info.plist") << info_list("kestrune-next", "1.0.2");
    std::ofstream(release / "Contents" / "Resources" / "notes.txt") << "the new version's own file";
    write_marker_program(release / "Contents" / "MacOS" / "kestrune-next", m_root / "relaunched.txt");
    ASSERT_EQ(run_program({"bash", (kSource / "scripts" / "release.sh").string(), "--secret-key",
                           (m_root / (key + ".sec")).string(), "--app", release.string(), "--out",
                           m_server.files().string(), "--url-base", m_server.url("files"), "--notes",
                           "Faster lists"}),
              0);
  }

  // The user's side: the test build in its application folder, pointed at the local server with
  // the maker's public key; waits until the quiet check at start has opened the prompt.
  std::unique_ptr<AppProcess> start_and_wait_for_prompt(const std::string& offered = "1.0.2") {
    std::ofstream(m_seams) << nlohmann::json{
        {"endpoint", m_server.url("files/latest.json")},
        {"pubkey", base64(read_file(m_root / "key.pub"))},
        {"caFile",
         m_server.ca_file()}}.dump();
    auto app = std::make_unique<AppProcess>(m_program.string(),
                                            std::vector<std::string>{"--updater-seams", m_seams});
    EXPECT_TRUE(app->wait_line("LOADED ", kStartLimit).has_value()) << app->stderr_text();
    nlohmann::json prompt;
    for (auto deadline = std::chrono::steady_clock::now() + 90s;
         std::chrono::steady_clock::now() < deadline;) {
      prompt = app->run(
          "return document.getElementById('updateOverlay').classList.contains('open')"
          " ? document.getElementById('updateMsg').textContent : null;");
      if (!prompt.value("value", nlohmann::json()).is_null()) break;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(prompt, (nlohmann::json{{"value", "Version " + offered +
                                                    " is available. Install now? The app will restart."}}))
        << app->stderr_text();
    return app;
  }

  // The manifest offers the published archive under another version.
  void offer_as(const std::string& version) {
    const fs::path manifest = m_server.files() / "latest.json";
    auto json = nlohmann::json::parse(read_file(manifest));
    json["version"] = version;
    std::ofstream(manifest) << json.dump();
  }

  // "Install & restart" fails as the page shows it: the button comes back, the notice says so,
  // and the installed folder is as it was.
  void expect_refused_and_unchanged(AppProcess& app) {
    EXPECT_EQ(app.run(kWatchAndInstall), (nlohmann::json{{"value", {true, "Downloading…"}}}));
    const auto after = app.run(R"JS(
      const button = document.getElementById('updateInstallBtn');
      while (button.disabled) await new Promise((resolve) => setTimeout(resolve, 50));
      return [button.textContent, document.getElementById('toast').textContent, window.__texts.at(-1)];
    )JS",
                               120s);
    EXPECT_EQ(
        after,
        (nlohmann::json{{"value", {"Install & restart", "Update failed — try again", "Install & restart"}}}))
        << app.stderr_text();
    EXPECT_EQ(read_file(m_installed / "Contents" / "Info.plist"), info_list("kestrune-host"));
    EXPECT_TRUE(fs::exists(m_program));
    EXPECT_TRUE(fs::exists(m_installed / "Contents" / "Resources" / "old.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_installed.parent_path()), fs::directory_iterator()), 1)
        << "nothing is left beside the application folder";
    EXPECT_FALSE(app.wait_exit(0ms).has_value()) << "the program still runs";
  }

  kestrune::testing::HttpsTestServer m_server;
  fs::path m_root;
  fs::path m_installed;
  fs::path m_program;
  std::string m_seams;
};

TEST_F(UpdateEndToEnd, TheQuietCheckFindsTheUpdateAndInstallRestartsIntoTheNewFolder) {
  publish("key");
  auto app = start_and_wait_for_prompt();
  EXPECT_EQ(app->run(kWatchAndInstall), (nlohmann::json{{"value", {true, "Downloading…"}}}));
  const auto texts = app->run("await window.__relaunchAsked; return window.__texts;", 120s);
  ASSERT_TRUE(texts.contains("value")) << texts << app->stderr_text();
  const auto& seen = texts["value"];
  ASSERT_GE(seen.size(), 2u) << seen;
  EXPECT_EQ(seen.front(), "Downloading…") << seen;
  EXPECT_EQ(seen.back(), "Installing…") << seen;
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i], "Downloading…") << seen;

  // Installed before the relaunch: the folder is the release's, under the installed name.
  EXPECT_EQ(read_file(m_installed / "Contents" / "Info.plist"), info_list("kestrune-next", "1.0.2"));
  EXPECT_EQ(read_file(m_installed / "Contents" / "Resources" / "notes.txt"), "the new version's own file");
  EXPECT_FALSE(fs::exists(m_installed / "Contents" / "Resources" / "old.txt"));
  EXPECT_FALSE(fs::exists(m_program));
  EXPECT_EQ(std::distance(fs::directory_iterator(m_installed.parent_path()), fs::directory_iterator()), 1)
      << "nothing is left beside the application folder";

  EXPECT_EQ(app->run("setTimeout(() => window.__allowRelaunch(), 0); return true;"),
            (nlohmann::json{{"value", true}}));
  EXPECT_EQ(app->wait_exit(60s), 0) << app->stderr_text();
  ASSERT_TRUE(wait_for_file(m_root / "relaunched.txt")) << app->stderr_text();
  EXPECT_EQ(lines_of(read_file(m_root / "relaunched.txt")),
            (std::vector<std::string>{(m_installed / "Contents" / "MacOS" / "kestrune-next").string(),
                                      "--updater-seams", m_seams}));
}

TEST_F(UpdateEndToEnd, AnUpdateSignedWithAnotherKeyChangesNothingAndTheButtonComesBack) {
  ASSERT_EQ(make_keys("other"), 0);
  publish("other");
  expect_refused_and_unchanged(*start_and_wait_for_prompt());
}

TEST_F(UpdateEndToEnd, AnOlderSignedReleaseOfferedAsANewerOneIsNotInstalled) {
  publish("key");
  offer_as("9.9.9");
  expect_refused_and_unchanged(*start_and_wait_for_prompt("9.9.9"));
}

}  // namespace
}  // namespace kestrune::e2e
