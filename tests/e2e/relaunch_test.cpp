// The relaunch end to end: the test build runs from a test application folder; the page asks the
// process group for a relaunch; the old process writes its stores and ends with status 0, and
// the program the folder's Info.plist names starts with the same arguments — the new program
// when an update has replaced the folder meanwhile.
#include <gtest/gtest.h>

#include <sstream>

#include "app_folder.hpp"
#include "app_process.hpp"

namespace kestrune::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kHost = KESTRUNE_E2E_HOST;
const fs::path kOutput = KESTRUNE_E2E_OUTPUT;
const std::vector<std::string> kArguments = {"--first", "two words", "", "\xC3\xBCnicode", "--last=1"};
// The relaunch is asked for after the script has answered, so the answer is not lost with the page.
constexpr const char* kRelaunch = "setTimeout(() => Wickmere.process.relaunch(), 0); return true;";

struct Started {
  pid_t pid = 0;
  nlohmann::json arguments;
};

std::optional<Started> parse_started(const std::optional<std::string>& line) {
  if (!line) return std::nullopt;
  std::istringstream text(line->substr(std::string("STARTED ").size()));
  Started started;
  text >> started.pid;
  std::string rest;
  std::getline(text, rest);
  started.arguments = nlohmann::json::parse(rest, nullptr, false);
  return started;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

class Relaunch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { adopt_orphans(); }
  void SetUp() override {
    m_root = kOutput /
             ("relaunch-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
  }
  void TearDown() override {
    end_adopted(m_relaunched);
    fs::remove_all(m_root);
  }

  // Starts the test build from a fresh application folder and waits for its page.
  std::unique_ptr<AppProcess> start_from_folder() {
    m_program = make_app_folder(m_root / "Kestrune.app", "kestrune-host", kHost);
    auto app = std::make_unique<AppProcess>(m_program.string(), kArguments);
    auto started = parse_started(app->wait_line("STARTED ", 30s));
    EXPECT_TRUE(started && started->pid == app->pid());
    EXPECT_TRUE(app->wait_line("LOADED ", kStartLimit).has_value()) << app->stderr_text();
    return app;
  }

  fs::path m_root;
  fs::path m_program;
  pid_t m_relaunched = 0;
};

TEST_F(Relaunch, TheFoldersProgramStartsAgainWithTheSameArgumentsAndTheOldOneEndsWithZero) {
  auto app = start_from_folder();
  EXPECT_EQ(app->run(kRelaunch), (nlohmann::json{{"value", true}}));
  EXPECT_EQ(app->wait_exit(60s), 0) << app->stderr_text();

  // The new process writes to the same output as the old one.
  auto again = parse_started(app->wait_line("STARTED ", 60s));
  ASSERT_TRUE(again.has_value()) << app->stderr_text();
  m_relaunched = again->pid;
  EXPECT_NE(again->pid, app->pid());
  EXPECT_EQ(again->arguments, nlohmann::json(kArguments));
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(again->pid) + "/exe"), m_program);
  EXPECT_TRUE(app->wait_line("LOADED ", kStartLimit).has_value()) << "the relaunched program shows its page";
}

TEST_F(Relaunch, TheStoresAreWrittenBeforeTheNewProgramStarts) {
  auto app = start_from_folder();
  // An hour's auto-save delay: only the end of the event loop writes the file.
  auto opened = app->run(
      "const store = await Wickmere.store.load('relaunch-check.json', {autoSave: 3600000});"
      "await store.set('written', 'at the end of the loop');"
      "setTimeout(() => Wickmere.process.relaunch(), 0); return true;");
  if (opened.contains("rejected"))
    GTEST_SKIP() << "the store group's commands are not in this build: " << opened;
  ASSERT_EQ(opened, (nlohmann::json{{"value", true}}));
  EXPECT_EQ(app->wait_exit(60s), 0) << app->stderr_text();
  auto again = parse_started(app->wait_line("STARTED ", 60s));
  ASSERT_TRUE(again.has_value()) << app->stderr_text();
  m_relaunched = again->pid;

  std::optional<fs::path> file;
  for (const auto& entry : fs::recursive_directory_iterator(app->home())) {
    if (entry.path().filename() == "relaunch-check.json") file = entry.path();
  }
  ASSERT_TRUE(file.has_value()) << "no store file under " << app->home();
  EXPECT_NE(read_file(*file).find("at the end of the loop"), std::string::npos) << read_file(*file);
}

TEST_F(Relaunch, AfterTheFolderWasReplacedTheNewProgramStarts) {
  auto app = start_from_folder();
  // What an installed update leaves: the folder at the same place, naming another program.
  fs::rename(m_root / "Kestrune.app", m_root / "old.app");
  fs::create_directories(m_root / "Kestrune.app" / "Contents" / "MacOS");
  std::ofstream(m_root / "Kestrune.app" / "Contents" / "Info.plist") << info_list("kestrune-next", "1.0.2");
  const fs::path next = m_root / "Kestrune.app" / "Contents" / "MacOS" / "kestrune-next";
  write_marker_program(next, m_root / "started.txt");

  EXPECT_EQ(app->run(kRelaunch), (nlohmann::json{{"value", true}}));
  EXPECT_EQ(app->wait_exit(60s), 0) << app->stderr_text();
  ASSERT_TRUE(wait_for_file(m_root / "started.txt")) << app->stderr_text();
  std::vector<std::string> expected{next.string()};
  expected.insert(expected.end(), kArguments.begin(), kArguments.end());
  EXPECT_EQ(lines_of(read_file(m_root / "started.txt")), expected);
}

}  // namespace
}  // namespace kestrune::e2e
