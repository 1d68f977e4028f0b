// Quitting with the real program writes the stores whatever else asks it to end meanwhile: a
// desktop session sends SIGTERM and at once SIGHUP (a closing terminal SIGINT, then SIGHUP), and
// a person may press Ctrl+Q and then send SIGTERM while the end waits for a slow command. A
// value the page was told it had set is in the file afterwards, though its auto-save is far off.
#include <signal.h>
#include <unistd.h>

#include "groups/store/store_file_reader.hpp"
#include "store_program.hpp"

namespace kestrune::e2e {
namespace {

std::filesystem::path probe_store(const std::filesystem::path& home) {
  return inventory_file(home).parent_path() / "quit-probe.json";
}

// Loads the probe store with an auto-save an hour away and sets `value`; true once set resolved.
bool set_unsaved(AppProcess& app, const std::string& value) {
  auto set = app.run("const store = await Wickmere.store.load('quit-probe.json', {autoSave: 3600000});"
                     "await store.set('kept', " +
                     nlohmann::json(value).dump() + "); return 'set';");
  return set == nlohmann::json{{"value", "set"}};
}

// What the probe store's file holds under "kept", or the reason there is nothing.
std::string kept_value(const std::filesystem::path& home) {
  if (!std::filesystem::exists(probe_store(home))) return "no file";
  auto entries = store::read_store_file(probe_store(home));
  if (!entries) return "unreadable: " + entries.error();
  auto kept = entries->find("kept");
  if (kept == entries->end()) return "no entry";
  return kept->second.dump();
}

// The gap is only how the two signals are sent, as a session or a terminal sends them; nothing
// here measures time.
TEST(StoreQuit, ASecondSignalRightAfterTheFirstStillLetsTheStoresBeWritten) {
  struct Row {
    std::string name;
    int first;
    int second;
    int gapMs;
  };
  const Row rows[] = {{"SIGTERM then SIGHUP at once", SIGTERM, SIGHUP, 0},
                      {"SIGTERM then SIGHUP 1 ms apart", SIGTERM, SIGHUP, 1},
                      {"SIGTERM then SIGHUP 5 ms apart", SIGTERM, SIGHUP, 5},
                      {"SIGTERM then SIGHUP 10 ms apart", SIGTERM, SIGHUP, 10},
                      {"SIGINT then SIGHUP at once", SIGINT, SIGHUP, 0},
                      {"SIGTERM twice, 5 ms apart", SIGTERM, SIGTERM, 5}};
  for (const Row& row : rows) {
    const std::string& name = row.name;
    TestHome home;
    AppProcess app(kHost, {}, {}, home.path());
    ASSERT_TRUE(page_ready(app)) << name << "\n" << app.stderr_text();
    ASSERT_TRUE(set_unsaved(app, name)) << name;
    ::kill(app.pid(), row.first);
    if (row.gapMs > 0) ::usleep(static_cast<useconds_t>(row.gapMs) * 1000);
    ::kill(app.pid(), row.second);
    EXPECT_EQ(app.wait_exit(std::chrono::seconds(60)), 0) << name << "\n" << app.stderr_text();
    EXPECT_EQ(kept_value(home.path()), nlohmann::json(name).dump()) << name;
  }
}

// The quit waits for a worker stuck in open() of a FIFO (the probe's "install"); the download's
// cancellation shows that the end has begun. The end stays bounded: the stuck worker is left
// behind, and the stores are written after it.
TEST(StoreQuit, ASignalWhileCtrlQWaitsForASlowCommandStillLetsTheStoresBeWritten) {
  TestHome home;
  AppProcess app(kHost, {"--quit-probe"}, {}, home.path());
  ASSERT_TRUE(page_ready(app)) << app.stderr_text();
  ASSERT_TRUE(set_unsaved(app, "before Ctrl+Q"));
  EXPECT_EQ(app.run("Wickmere.core.invoke('plugin:updater|download', {}).catch(() => {});"
                    "Wickmere.core.invoke('plugin:updater|install', {}); return 'sent';"),
            (nlohmann::json{{"value", "sent"}}));
  const auto waiting = [&] {
    return app.stderr_text().find("WAITING download") != std::string::npos &&
           std::filesystem::exists(home.path() / "stuck.fifo");
  };
  for (int i = 0; i < 600 && !waiting(); ++i) ::usleep(50'000);
  ASSERT_TRUE(waiting()) << app.stderr_text();

  // The page's update check at its start shows the probe's message box, which would take the
  // keys; it is closed as a person would.
  bool closed = false;
  for (int i = 0; i < 600 && !closed; ++i) {
    closed = app.run_request({{"answerDialog", {{"closed", true}}}}) == true;
    if (!closed) ::usleep(50'000);
  }
  ASSERT_TRUE(closed) << app.stderr_text();

  keys(focused_window(), "ctrl+q");
  ASSERT_TRUE(app.wait_line("CANCELLED download", std::chrono::seconds(30)).has_value()) << app.stderr_text();
  ::kill(app.pid(), SIGTERM);
  EXPECT_TRUE(app.wait_line("EXIT-HOOKS", std::chrono::seconds(60)).has_value()) << app.stderr_text();
  EXPECT_EQ(app.wait_exit(std::chrono::seconds(60)), 0) << app.stderr_text();
  EXPECT_EQ(kept_value(home.path()), nlohmann::json("before Ctrl+Q").dump());
  EXPECT_NE(app.stderr_text().find("it is left behind"), std::string::npos) << app.stderr_text();
}

}  // namespace
}  // namespace kestrune::e2e
