// What a page (or a frame inside it) can send the native side that it should not: messages
// without a key or of the wrong shape, JSON nested without end, text that is not text, floods
// of calls with a wrong key. Each row must be refused or dropped, and the program must go on
// answering, on both roads.
#include <gtest/gtest.h>

#include <algorithm>

#include "app_process.hpp"

namespace kestrune::e2e {
namespace {

const std::string kHost = KESTRUNE_E2E_HOST;

// Each row is a script run in the page after kHelpers, plus the value the driver must report for
// it; expected is compared with the whole "value" field of the result.
struct Row {
  const char* name;
  const char* script;
  nlohmann::json expected;
};

// Settles within the time or says "pending"; the script message road never answers a message
// it dropped.
constexpr const char* kHelpers = R"(
  const settle = (p, ms = 300) => Promise.race([p.then(v => ['resolved', v], e => ['rejected', String(e)]),
                                                new Promise(r => setTimeout(() => r('pending'), ms))]);
  const post = (m) => settle(window.webkit.messageHandlers.wickmere.postMessage(m));
  const nested = (depth) => { let v = 0; for (let i = 0; i < depth; ++i) v = [v]; return v; };
  const inFrame = (attributes, script) => new Promise((resolve) => {
    const frame = document.createElement('iframe');
    for (const [k, v] of Object.entries(attributes)) frame.setAttribute(k, v);
    frame.onload = () => setTimeout(() => { frame.remove(); resolve('ran'); }, 200);
    frame.srcdoc = '<script>' + script + '<\/script>';
    document.body.append(frame);
  });
)";

// The frame rows expect "ran" because inFrame only reports that the frame loaded and 200 ms
// passed, so they test that the next version call still answers, not what the frame got.
// nested(300) wraps 0 in 300 arrays, past the 256 levels in the refusal text. The 100000-deep row
// checks only the first element, "rejected", leaving its message open. The last row sends 5 << 20
// = 5,242,880 bytes of 7 and still expects the version.
const Row kRows[] = {
    {"a message without a key whose raw-body flag is a number", "return await post({options: {rawBody: 1}});",
     "pending"},
    {"messages of other shapes", "return [await post('text'), await post(null), await post(5), await post([1])];",
     {"pending", "pending", "pending", "pending"}},
    {"a message with a key of the wrong type",
     "return await post({invokeKey: 5, cmd: 'plugin:app|version', contentType: 'application/json', body: '{}'});",
     "pending"},
    {"a message from a sandboxed frame",
     "return await inFrame({sandbox: 'allow-scripts'}, "
     "\"webkit.messageHandlers.wickmere.postMessage({cmd: 'plugin:app|version', body: '{}'})\");",
     "ran"},
    {"a call from a frame's own fetch",
     "return await inFrame({}, \"fetch('wickmere://localhost/__wickmere_ipc__/plugin%3Aapp%7Cversion', "
     "{method: 'POST', body: '{}'})\");",
     "ran"},
    {"JSON nested past the limit",
     "return await settle(Wickmere.core.invoke('plugin:event|emit', {event: 'x', payload: nested(300)}), 5000);",
     {"rejected", "the call's body nests deeper than 256 levels"}},
    {"JSON nested a hundred thousand deep",
     "const r = await settle(Wickmere.core.invoke('plugin:event|emit', {event: 'x', payload: nested(100000)}), "
     "20000); return r[0];",
     "rejected"},
    {"a lone surrogate in the arguments",
     "return await settle(Wickmere.core.invoke('plugin:event|emit', {event: 'x', payload: '\\ud800'}), 5000);",
     {"rejected", "the call's body is not valid JSON"}},
    {"a raw body of several megabytes",
     "return await settle(Wickmere.core.invoke('plugin:app|version', new Uint8Array(5 << 20).fill(7)), 20000);",
     {"resolved", "1.0.1"}},
};

// The parameter picks the road: false leaves the private scheme open, and true passes
// --block-scheme-calls so the page's scheme calls are blocked and calls go by script messages.
class HostileInput : public ::testing::TestWithParam<bool> {};

// After every row a plain version call must still answer 1.0.1, so a row that hangs or stops the
// native side fails there and is named in the message; the 60 s limit covers rows that wait up to
// 20 s.
TEST_P(HostileInput, IsRefusedOrDroppedAndTheProgramGoesOn) {
  const bool fallback = GetParam();
  AppProcess app(kHost, fallback ? std::vector<std::string>{"--block-scheme-calls"} : std::vector<std::string>{});
  ASSERT_TRUE(app.wait_line("LOADED ", kStartLimit).has_value()) << app.stderr_text();
  for (const Row& row : kRows) {
    auto result = app.run(std::string(kHelpers) + row.script, 60s);
    EXPECT_EQ(result, (nlohmann::json{{"value", row.expected}})) << row.name;
    EXPECT_EQ(app.run("return await Wickmere.core.invoke('plugin:app|version');"),
              (nlohmann::json{{"value", "1.0.1"}}))
        << "after: " << row.name << "\n"
        << app.stderr_text();
  }
}

TEST_P(HostileInput, AFloodOfCallsWithAWrongKeyIsLoggedOnlyAFewTimes) {
  const bool fallback = GetParam();
  AppProcess app(kHost, fallback ? std::vector<std::string>{"--block-scheme-calls"} : std::vector<std::string>{});
  ASSERT_TRUE(app.wait_line("LOADED ", kStartLimit).has_value()) << app.stderr_text();
  // Both floods send 200 calls with the same wrong key and a 100000-character body, one as script
  // messages and one as fetches on the scheme's call path, and return without awaiting them.
  const char* flood = fallback ? R"(
      for (let i = 0; i < 200; ++i) window.webkit.messageHandlers.wickmere.postMessage(
          {invokeKey: 'AAAAAAAAAAAAAAAAAAAA', cmd: 'plugin:app|version', contentType: 'text/plain', body: 'x'.repeat(100000)});
      return 'sent';)"
                               : R"(
      for (let i = 0; i < 200; ++i) fetch('wickmere://localhost/__wickmere_ipc__/plugin%3Aapp%7Cversion', {
          method: 'POST', body: 'x'.repeat(100000), headers: {'Wickmere-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA'}});
      return 'sent';)";
  EXPECT_EQ(app.run(flood), (nlohmann::json{{"value", "sent"}}));
  // Every call of the flood has reached the native side once a later good call is answered.
  EXPECT_EQ(app.run("return await Wickmere.core.invoke('plugin:app|version');"),
            (nlohmann::json{{"value", "1.0.1"}}));
  const std::string log = app.stderr_text();
  // The whole standard error may hold at most 11 lines while the notice about unreported calls is
  // present, so the 200 calls cannot each have logged a line.
  const auto lines = std::count(log.begin(), log.end(), '\n');
  EXPECT_LE(lines, 11) << log;
  EXPECT_NE(log.find("further calls with a wrong invocation key are not reported"), std::string::npos) << log;
}

// The name generator gives the instances the suffixes Scheme and ScriptMessages instead of the
// parameter values.
INSTANTIATE_TEST_SUITE_P(BothRoads, HostileInput, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ScriptMessages" : "Scheme"; });

}  // namespace
}  // namespace kestrune::e2e
