// The call channel end to end: the real start-up, the page from the asset table, the page API
// scripts and both call roads, driven from inside the page by the test build's script driver.
#include <gtest/gtest.h>

#include <thread>

#include "app_process.hpp"

namespace kestrune::e2e {
namespace {

// Starts the test build once for the CallChannel suite and has each test send a script to its page
// with run, comparing the JSON answer, {"value": …} or {"rejected": …}, exactly. The suite's tests
// share one process and its page, so a test that stores data deletes it again before it returns.
// The two tests outside the suite start their own process, one because it leaves the page and one
// because it starts with an extra argument. Every start waits for a line that begins with "LOADED
// " before any script is sent, since the driver answers only once the page is there.
const std::string kHost = KESTRUNE_E2E_HOST;

class CallChannel : public ::testing::Test {
 protected:
  // Runs once before the suite. If no LOADED line comes within kStartLimit, the assertion fails
  // with the child's standard error attached, so a slow or broken start shows its own output.
  static void SetUpTestSuite() {
    s_app = new AppProcess(kHost);
    ASSERT_TRUE(s_app->wait_line("LOADED ", kStartLimit).has_value()) << s_app->stderr_text();
  }
  // Deleting the process sends TERM, then KILL if it has not ended within 3 s, and removes the
  // fresh home folder made for it.
  static void TearDownTestSuite() {
    delete s_app;
    s_app = nullptr;
  }
  static AppProcess* s_app;
};
AppProcess* CallChannel::s_app = nullptr;

TEST_F(CallChannel, ThePageHasTheApiObjectWithItsFiveGroupMembers) {
  // The filter keeps the names that window.Wickmere lacks, or all of them when Wickmere is
  // undefined. An empty array therefore means each listed member is present.
  auto result = s_app->run(
      "return [location.href, ['store','dialog','fs','updater','process','core','event','app']"
      ".filter(m => !window.Wickmere || !(m in window.Wickmere))];");
  EXPECT_EQ(result,
            (nlohmann::json{{"value", {"wickmere://localhost/index.html", nlohmann::json::array()}}}));
}

TEST_F(CallChannel, ThePageAreaIsTheConfiguredSize) {
  EXPECT_EQ(s_app->run("return [innerWidth, innerHeight];"), (nlohmann::json{{"value", {1100, 780}}}));
}

TEST_F(CallChannel, RefusalsArriveAsRejectionsWithTheirTexts) {
  struct Case {
    const char* command;
    const char* text;
  };
  // Two of these are refusals by the access list, one names an unknown plugin and one an unknown
  // command. The command is streamed onto a failure so the failing case can be told apart.
  for (const Case& c : {Case{"plugin:dialog|confirm", "Command plugin:dialog|confirm not allowed by ACL"},
                        Case{"plugin:tray|new", "plugin tray not found"},
                        Case{"plugin:process|exit", "Command plugin:process|exit not allowed by ACL"},
                        Case{"plugin:app|identifier", "Command identifier not found"}}) {
    auto result = s_app->run(std::string("return await Wickmere.core.invoke('") + c.command + "', {});");
    EXPECT_EQ(result, (nlohmann::json{{"rejected", c.text}})) << c.command;
  }
}

TEST_F(CallChannel, AGrantedCommandResolvesWithItsAnswer) {
  EXPECT_EQ(s_app->run("return await Wickmere.core.invoke('plugin:app|version');"),
            (nlohmann::json{{"value", "1.0.1"}}));
  EXPECT_EQ(s_app->run("return await Wickmere.core.invoke('plugin:app|name');"),
            (nlohmann::json{{"value", "Kestrune"}}));
}

// Answers past the size the scheme road compresses at come back equal, text with characters of
// two and three bytes included, whose bytes may be split anywhere on the way.
TEST_F(CallChannel, LargeAnswersArriveWhole) {
  // The 4000 items and the 12000 random words each give a text longer than 65536 characters; the
  // "large" pair checks this, so a pass proves the long path was taken. The characters é (two
  // bytes) and ✓ (three bytes) are mixed in. Both keys are deleted afterwards so the shared store
  // is left as it was found.
  auto result = s_app->run(R"(
    // Keys in the order the store keeps them, so that the texts compare.
    const inventory = {items: Array.from({length: 4000}, (_, i) => ({cost: i + 0.25, id: 'i' + i,
      name: 'Teekanne \u00e9 \u2713 no. ' + i}))};
    let words = '';
    for (let i = 0; i < 12000; i++) words += Math.random().toString(36).slice(2) + '\u00e9\u2713';
    await shellStore.set('large-inventory', inventory);
    await shellStore.set('large-words', words);
    const same = [JSON.stringify(await shellStore.get('large-inventory')) === JSON.stringify(inventory),
      (await shellStore.get('large-words')) === words];
    await shellStore.delete('large-inventory');
    await shellStore.delete('large-words');
    return {same, large: [JSON.stringify(inventory).length > 65536, words.length > 65536]};)");
  EXPECT_EQ(result, (nlohmann::json{{"value", {{"same", {true, true}}, {"large", {true, true}}}}}))
      << s_app->stderr_text();
}

TEST_F(CallChannel, AWrongInvocationKeyIsNeverAnswered) {
  // Standard error only grows, so the text past this snapshot is exactly what this call adds.
  auto before = s_app->stderr_text();
  // A dropped call neither resolves nor rejects, so the race against a 1500 ms timer yields
  // 'pending'.
  auto result = s_app->run(R"(
    const call = fetch('wickmere://localhost/__wickmere_ipc__/' + encodeURIComponent('plugin:app|version'), {
      method: 'POST', body: '{}',
      headers: {'Content-Type': 'application/json', 'Wickmere-Callback': '1', 'Wickmere-Error': '2',
                'Wickmere-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA'}});
    const outcome = call.then(() => 'answered', () => 'failed');
    return await Promise.race([outcome, new Promise(r => setTimeout(() => r('pending'), 1500))]);)");
  EXPECT_EQ(result, (nlohmann::json{{"value", "pending"}}));
  std::string added = s_app->stderr_text().substr(before.size());
  EXPECT_EQ(added, "Wickmere: dropped a call from the page: its invocation key did not match\n");
  // The channel still works for calls that carry the key.
  EXPECT_EQ(s_app->run("return await Wickmere.core.invoke('plugin:app|version');"),
            (nlohmann::json{{"value", "1.0.1"}}));
}

TEST_F(CallChannel, AnyAssetPathIsAnsweredWithThePage) {
  // The paths include an empty one and one with a query and a fragment. Each answer's length is
  // compared with the first one's, so all must return the same page.
  auto result = s_app->run(R"(
    const answers = [];
    for (const path of ['/no/such/page', '/', '', '/?q=1#x', '/index.html']) {
      const response = await fetch('wickmere://localhost' + path);
      const text = await response.text();
      answers.push([response.status, response.headers.get('Content-Type'), text.startsWith('<!DOCTYPE html>'), text.length]);
    }
    return answers;)");
  ASSERT_TRUE(result.contains("value")) << result.dump();
  for (const auto& answer : result["value"]) {
    EXPECT_EQ(answer[0], 200);
    EXPECT_EQ(answer[1], "text/html");
    EXPECT_EQ(answer[2], true);
    EXPECT_EQ(answer[3], result["value"][0][3]);
  }
}

TEST_F(CallChannel, EventsEmittedByThePageReachItsListeners) {
  // The first emit reaches the listener. The one after unlisten must not, and the 200 ms pauses
  // give each event time to arrive before seen is read.
  auto result = s_app->run(R"(
    const seen = [];
    const unlisten = await Wickmere.event.listen('e2e://ping', (e) => seen.push([e.event, e.payload]));
    await Wickmere.event.emit('e2e://ping', {n: 1});
    await new Promise(r => setTimeout(r, 200));
    await unlisten();
    await Wickmere.event.emit('e2e://ping', {n: 2});
    await new Promise(r => setTimeout(r, 200));
    return seen;)");
  EXPECT_EQ(result, nlohmann::json::parse(R"({"value": [["e2e://ping", {"n": 1}]]})"));
}

TEST_F(CallChannel, ConfirmIsReplacedByTheDialogGroupsAsynchronousOne) {
  // The promise is kept on window so that a later run can await it. The dialogs request is polled
  // for up to 20 s until a box is on screen, and only then is the button answered: Cancel must
  // give false and OK true.
  for (const auto& [button, confirmed] : {std::pair{"Cancel", false}, std::pair{"OK", true}}) {
    EXPECT_EQ(
        s_app->run("window.__answer = window.confirm('Delete?'); return window.__answer instanceof Promise;"),
        (nlohmann::json{{"value", true}}));
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (s_app->run_request({{"dialogs", true}}).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(s_app->run_request({{"answerDialog", {{"button", button}}}}), true);
    EXPECT_EQ(s_app->run("return await window.__answer;"), (nlohmann::json{{"value", confirmed}}));
  }
}

TEST(CallChannelElsewhere, APageOfAnotherOriginGetsNeitherTheCallScriptNorItsKey) {
  // This test has a process of its own because it navigates away, which would leave the shared
  // page without the API.
  AppProcess app(kHost);
  ASSERT_TRUE(app.wait_line("LOADED ", kStartLimit).has_value()) << app.stderr_text();
  EXPECT_EQ(app.run("return typeof window.__wickmereIpc;"), (nlohmann::json{{"value", "object"}}));
  // The timer lets this run's answer go back to the test before the page leaves.
  app.run("setTimeout(() => { location.href = 'about:blank'; }, 0); return 'going';");
  ASSERT_TRUE(app.wait_line("LOADED about:blank", 30s).has_value()) << app.stderr_text();
  EXPECT_EQ(app.run("return [typeof window.__wickmereIpc, typeof window.Wickmere];"),
            (nlohmann::json{{"value", {"undefined", "undefined"}}}));
}

TEST(CallChannelFallback, TheScriptMessageRoadGivesTheSameAnswers) {
  // With this argument calls must go by the script-message road, and the same texts as above are
  // expected.
  AppProcess app(kHost, {"--block-scheme-calls"});
  ASSERT_TRUE(app.wait_line("LOADED ", kStartLimit).has_value()) << app.stderr_text();
  EXPECT_EQ(app.run("return await Wickmere.core.invoke('plugin:app|version');"),
            (nlohmann::json{{"value", "1.0.1"}}));
  EXPECT_EQ(app.run("return await Wickmere.core.invoke('plugin:dialog|confirm', {});"),
            (nlohmann::json{{"rejected", "Command plugin:dialog|confirm not allowed by ACL"}}));
  EXPECT_EQ(app.run("return await Wickmere.core.invoke('plugin:tray|new', {});"),
            (nlohmann::json{{"rejected", "plugin tray not found"}}));
  // The scheme road really was blocked: a direct request fails.
  EXPECT_EQ(app.run("try { await fetch('wickmere://localhost/__wickmere_ipc__/x', {method: 'POST'}); return "
                    "'reached'; }"
                    " catch (e) { return 'blocked'; }"),
            (nlohmann::json{{"value", "blocked"}}));
}

}  // namespace
}  // namespace kestrune::e2e
