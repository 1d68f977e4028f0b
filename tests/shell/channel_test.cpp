/*
 * Checks Channel, which posts numbered messages to one callback of one window and ends with an end
 * marker, and parse_channel_reference, which reads the page's channel-reference text into an id.
 */
#include "shell/channel.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace wickmere {
namespace {

struct Posted {
  std::string window;
  CallbackId callback;
  PageCallbackData data;
};

// The page gets the text, so the key order is checked on the text: the end marker used to be
// written {"end":true,"index":N} and an event {"data":…,"event":…}.
TEST(Channel, NumbersMessagesFromZeroAndEndsWithTheNextIndexKeysInTheirOrder) {
  std::vector<Posted> posted;
  // The sink records every post; the window label and callback id given here come back on each
  // one.
  Channel channel("main", 42, [&](std::string w, CallbackId id, PageCallbackData d) {
    posted.push_back({w, id, d});
  });
  channel.send({{"event", "Started"}, {"data", {{"contentLength", nullptr}}}});
  channel.send({{"event", "Finished"}});
  // Closing posts an end marker carrying the next index. The send after closing and the second
  // close post nothing, which leaves three posts in all.
  channel.close();
  channel.send({{"event", "late"}});
  channel.close();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0].window, "main");
  EXPECT_EQ(posted[0].callback, 42u);
  EXPECT_EQ(posted[0].data.dump(), R"({"index":0,"message":{"event":"Started","data":{"contentLength":null}}})");
  EXPECT_EQ(posted[1].data.dump(), R"({"index":1,"message":{"event":"Finished"}})");
  EXPECT_EQ(posted[2].data.dump(), R"({"index":2,"end":true})");
}

// Eight threads sending 500 each is 4000 messages, plus the end marker at index 4000, giving 4001
// posts whose indexes must arrive as 0, 1, 2 and so on with no gap or swap. The sink locks because
// sends come from eight threads at once.
TEST(Channel, MessagesFromManyThreadsLeaveInIndexOrder) {
  std::mutex mutex;
  std::vector<std::uint64_t> order;
  Channel channel("main", 1, [&](std::string, CallbackId, PageCallbackData d) {
    std::lock_guard lock(mutex);
    order.push_back(d["index"].get<std::uint64_t>());
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < 8; ++t) {
    senders.emplace_back([&] {
      // Plain integers serve as messages; only the index the channel adds is checked.
      for (int i = 0; i < 500; ++i) channel.send(i);
    });
  }
  for (auto& sender : senders) sender.join();
  channel.close();
  ASSERT_EQ(order.size(), 4001u);
  for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
}

// Accepted: exactly the prefix __CHANNEL__: followed by decimal digits that fit in 32 bits.
// Rejected with no value: an empty number, anything past 4294967295, a sign, trailing text, a
// lower-case prefix, a leading space, or a value that is not a string.
TEST(Channel, AcceptsOnlyAnExactChannelReference) {
  EXPECT_EQ(parse_channel_reference("__CHANNEL__:0"), 0u);
  EXPECT_EQ(parse_channel_reference("__CHANNEL__:4294967295"), 4294967295u);
  for (const nlohmann::json& bad :
       {nlohmann::json("__CHANNEL__:"), nlohmann::json("__CHANNEL__:4294967296"),
        nlohmann::json("__CHANNEL__:-1"), nlohmann::json("__CHANNEL__:1x"), nlohmann::json("__channel__:1"),
        nlohmann::json(" __CHANNEL__:1"), nlohmann::json("__CHANNEL__:99999999999"), nlohmann::json(7),
        nlohmann::json::object()}) {
    EXPECT_FALSE(parse_channel_reference(bad).has_value()) << bad.dump();
  }
}

}  // namespace
}  // namespace wickmere
