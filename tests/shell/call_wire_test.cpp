#include "shell/call_wire.hpp"

#include <gtest/gtest.h>

namespace wickmere {
namespace {

TEST(CallWire, FindsTheCommandKeyInACallAddress) {
  struct Case {
    std::string_view address;
    std::optional<std::string> command;
  };
  for (const Case& c : {
           Case{"wickmere://localhost/__wickmere_ipc__/plugin%3Astore%7Cset", "plugin:store|set"},
           Case{"wickmere://localhost/__wickmere_ipc__/plugin:store|set?x=1#y", "plugin:store|set"},
           Case{"wickmere://localhost/__wickmere_ipc__/a%2Fb%zz%4", "a/b%zz%4"},
           Case{"wickmere://localhost/__wickmere_ipc__/", ""},
           Case{"wickmere://localhost/index.html", std::nullopt},
           Case{"wickmere://localhost/__wickmere_ipc__", std::nullopt},
           Case{"https://localhost/__wickmere_ipc__/plugin:store|set", std::nullopt},
           Case{"wickmere://evil/__wickmere_ipc__/plugin:store|set", std::nullopt},
       }) {
    EXPECT_EQ(command_from_call_address(c.address), c.command) << c.address;
  }
}

TEST(CallWire, DecodesBodiesByTheirContentType) {
  EXPECT_EQ(std::get<Json>(*decode_call_body("application/json", R"({"a":[1,2]})")), (Json{{"a", {1, 2}}}));
  EXPECT_EQ(std::get<Json>(*decode_call_body("Application/JSON; charset=utf-8", "null")), Json(nullptr));
  EXPECT_EQ(std::get<Bytes>(*decode_call_body("application/octet-stream", std::string_view("\0\xff", 2))),
            (Bytes{0, 0xff}));
  EXPECT_FALSE(decode_call_body("application/json", "").has_value());
  EXPECT_FALSE(decode_call_body("application/json", "{} trailing").has_value());
}

TEST(CallWire, ReadsAScriptMessage) {
  IncomingCall call = decode_script_message(R"({"cmd":"plugin:fs|write_text_file","callback":5,"error":6,
      "options":{"headers":{"Path":"a.csv","options":"{}"},"schemeBlocked":true,"rawBody":true},
      "payload":[104,105],"invokeKey":"k"})");
  EXPECT_EQ(call.command, "plugin:fs|write_text_file");
  EXPECT_EQ(call.invokeKey, "k");
  EXPECT_EQ(call.callback, 5u);
  EXPECT_EQ(call.error, 6u);
  EXPECT_EQ(call.headers["path"], "a.csv");
  ASSERT_TRUE(call.payload.has_value());
  EXPECT_EQ(std::get<Bytes>(*call.payload), (Bytes{'h', 'i'}));

  IncomingCall pairs = decode_script_message(
      R"({"cmd":"x","options":{"headers":[["A","1"]]},"payload":{"n":1},"invokeKey":"k"})");
  EXPECT_EQ(pairs.headers["a"], "1");
  EXPECT_EQ(std::get<Json>(*pairs.payload), (Json{{"n", 1}}));

  EXPECT_FALSE(
      decode_script_message(R"({"cmd":"x","options":{"rawBody":true},"payload":[256],"invokeKey":"k"})")
          .payload.has_value());
  // Unreadable messages carry no key, so they are dropped like any other call without one.
  for (std::string_view broken : {"", "not json", "[1]", R"({"cmd":"x","invokeKey":5})"}) {
    EXPECT_TRUE(decode_script_message(broken).invokeKey.empty()) << broken;
  }
}

TEST(CallWire, EncodesAnswersForBothRoads) {
  EncodedAnswer refused = encode_answer({false, Json("Command x not allowed by ACL")});
  EXPECT_EQ(refused.answerHeader, "error");
  EXPECT_EQ(refused.contentType, "application/json");
  EXPECT_EQ(refused.body, "\"Command x not allowed by ACL\"");
  EncodedAnswer bytes = encode_answer({true, Bytes{1, 2}});
  EXPECT_EQ(bytes.answerHeader, "ok");
  EXPECT_EQ(bytes.contentType, "application/octet-stream");
  EXPECT_EQ(bytes.body, std::string("\x01\x02"));
  // Text that is not UTF-8 must not throw on its way to the page.
  EXPECT_NO_THROW(encode_answer({true, Json(std::string("bad \xff byte"))}));

  EXPECT_EQ(script_message_reply({true, Bytes{7}}),
            (Json{{"answer", "ok"}, {"contentType", "application/octet-stream"}, {"body", {7}}}));
  EXPECT_EQ(script_message_reply({false, Json("no")}),
            (Json{{"answer", "error"}, {"contentType", "application/json"}, {"body", "no"}}));
}

TEST(CallWire, ClassifiesTheCallersOrigin) {
  EXPECT_TRUE(classify_origin("wickmere://localhost/index.html").local);
  EXPECT_TRUE(classify_origin("WICKMERE://localhost/").local);
  for (std::string_view remote :
       {"https://example.com/", "about:blank", "", "wickmere", "file:///index.html"}) {
    auto origin = classify_origin(remote);
    EXPECT_FALSE(origin.local) << remote;
    EXPECT_EQ(origin.url, remote);
  }
}

}  // namespace
}  // namespace wickmere
