/*
 * Checks the call wire's standalone helpers: taking the command key out of a call address,
 * decoding a body by its content type, refusing JSON that nests too deep, encoding an answer into
 * header, content type and body, and judging whether a caller's origin is local. Each test gives
 * fixed inputs and compares the results with the exact values the page side expects to see, so no
 * shell or platform takes part.
 */
#include "shell/call_wire.hpp"

#include <gtest/gtest.h>

namespace wickmere {
namespace {

// A key comes only from the wickmere scheme on host localhost under the __wickmere_ipc__ path
// followed by a slash. The key is everything after that slash, with any query and fragment dropped
// and percent escapes decoded. Escapes that cannot be decoded, such as %zz or a trailing %4, stay
// as written. A bare trailing slash gives an empty key, not a missing one.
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
    // Streaming the address makes a failing case name itself in the test output.
    EXPECT_EQ(command_from_call_address(c.address), c.command) << c.address;
  }
}

// The content type is matched regardless of case and ignores parameters after a semicolon. A JSON
// body becomes a Json value and an octet-stream body becomes raw Bytes. An empty JSON body or one
// with trailing text decodes to no value at all.
TEST(CallWire, DecodesBodiesByTheirContentType) {
  EXPECT_EQ(std::get<Json>(*decode_call_body("application/json", R"({"a":[1,2]})")), (Json{{"a", {1, 2}}}));
  EXPECT_EQ(std::get<Json>(*decode_call_body("Application/JSON; charset=utf-8", "null")), Json(nullptr));
  // The length-taking std::string constructor keeps the embedded NUL byte, which a plain literal
  // would end at.
  EXPECT_EQ(std::get<Bytes>(*decode_call_body("application/octet-stream", std::string("\0\xff", 2))),
            (Bytes{0, 0xff}));
  EXPECT_FALSE(decode_call_body("application/json", "").has_value());
  EXPECT_FALSE(decode_call_body("application/json", "{} trailing").has_value());
}

// Depth counts every opening bracket or brace, arrays and objects alike. Exactly kMaxJsonDepth
// levels pass and one more fails with the depth text, however many levels follow.
TEST(CallWire, RefusesJsonThatNestsTooDeepBeforeBuildingIt) {
  // Builds depth opening characters followed by as many closing ones; depth 2 with '[' and ']'
  // gives [[]].
  auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: accepted
  };
  // The expected text names 256 levels, so these cases hold only while kMaxJsonDepth is 256.
  const std::string tooDeep = "the call's body nests deeper than 256 levels";
  // Three hundred unclosed braces get the depth text rather than the invalid-JSON text, so depth
  // is judged first. The case with a thousand brackets inside a string, followed by an escaped
  // quote, checks that string contents and escapes are skipped when counting.
  const Case cases[] = {
      {"at the limit", nested(kMaxJsonDepth, '[', ']'), ""},
      {"one past the limit", nested(kMaxJsonDepth + 1, '[', ']'), tooDeep},
      // A hundred thousand levels once overflowed the stack while the value was copied.
      {"far past the limit", nested(100000, '[', ']'), tooDeep},
      {"objects count too", std::string(300, '{'), tooDeep},
      {"brackets inside strings do not count", "[\"" + std::string(1000, '[') + "\\\"\"]", ""},
      {"not JSON at all", "{oops", "the call's body is not valid JSON"},
      // JSON.stringify writes a lone surrogate as an escape; it is not text, so not JSON.
      {"a lone surrogate", R"({"name":"\ud800"})", "the call's body is not valid JSON"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_page_json(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed.has_value()) << c.name;
    } else {
      ASSERT_FALSE(parsed.has_value()) << c.name;
      EXPECT_EQ(parsed.error(), c.error) << c.name;
    }
  }
}

// An answer pairs a success flag with a body. The flag becomes the answer header ok or error. The
// body's kind picks the content type: JSON is dumped as JSON text and Bytes go out as the raw
// bytes.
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
  // A record in its own order keeps it on the wire.
  OrderedJson record;
  // OrderedJson keeps keys in the order they were inserted, so the dumped body lists rid,
  // currentVersion, body as written, not sorted.
  record["rid"] = 4;
  record["currentVersion"] = "1.0.1";
  record["body"] = nullptr;
  EXPECT_EQ(encode_answer({true, record}).body, R"({"rid":4,"currentVersion":"1.0.1","body":null})");
}

// A command's own JSON text (a store's value, tens of megabytes) is encoded on the main thread:
// it must move into the body, not be copied there.
TEST(CallWire, AnAnswersTextMovesIntoTheEncodedBody) {
  // 1 << 20 characters plus two quotes is 1048578 bytes, far past any small-string buffer, so a
  // move must hand over the same heap buffer.
  JsonText text{"\"" + std::string(1 << 20, 'x') + "\""};
  const char* held = text.text.data();
  EncodedAnswer encoded = encode_answer({true, std::move(text)});
  EXPECT_EQ(encoded.contentType, "application/json");
  EXPECT_EQ(encoded.body.size(), (1u << 20) + 2);
  // An equal data address shows that the buffer itself moved into the body; a copy would point
  // somewhere else.
  EXPECT_EQ(static_cast<const void*>(encoded.body.data()), static_cast<const void*>(held));
}

// Local means the wickmere scheme in any letter case, host exactly localhost, with or without a
// path. Everything else is remote, including hosts that merely begin with localhost, empty text
// and other schemes, and a remote origin keeps the given text unchanged as its url.
TEST(CallWire, ClassifiesTheCallersOrigin) {
  EXPECT_TRUE(classify_origin("wickmere://localhost/index.html").local);
  EXPECT_TRUE(classify_origin("WICKMERE://localhost/").local);
  EXPECT_TRUE(classify_origin("wickmere://localhost").local);
  for (std::string_view remote : {"https://example.com/", "about:blank", "", "wickmere", "file:///index.html",
                                  "wickmere://localhost.evil/", "wickmere://localhostx/", "wickmere://other/"}) {
    auto origin = classify_origin(remote);
    EXPECT_FALSE(origin.local) << remote;
    EXPECT_EQ(origin.url, remote);
  }
}

}  // namespace
}  // namespace wickmere
