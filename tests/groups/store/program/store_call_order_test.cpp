// The store's calls with the real program: a page's calls take effect in the order it sent
// them whatever their size, and a listener hears of a set before the set resolves.
#include "store_program.hpp"

namespace kestrune::e2e {
namespace {

TEST(StoreCallOrder, TwoSavesSentTogetherEndWithTheLaterStateEveryTime) {
  TestHome home;
  AppProcess app(kHost, {}, {}, home.path());
  ASSERT_TRUE(page_ready(app)) << app.stderr_text();
  // Each round: a large set + save and a small one started together, as two quick actions of
  // the page would; then a large set followed by a small one for the same key, not waiting.
  auto wrong = app.run(R"(
    const make = (n, which) => ({items: Array.from({length: n}, (_, i) => ({id: 'i' + i, name: which + ' ' + i,
      cost: i + 0.25, status: 'instock'})), nextNumber: n + 1, which});
    const big = make(20000, 'earlier'), small = make(1, 'later');
    const pair = async (value) => { await shellStore.set(KEY, value); await shellStore.save(); };
    const wrong = [];
    for (let round = 0; round < 12; round++) {
      await Promise.all([pair(big), pair(small)]);
      if ((await shellStore.get(KEY)).which !== 'later') wrong.push('pair ' + round);
      await Promise.all([shellStore.set(KEY, big), shellStore.set(KEY, small)]);
      if ((await shellStore.get(KEY)).which !== 'later') wrong.push('set ' + round);
      await shellStore.save();
    }
    return wrong;)",
                       std::chrono::seconds(240));
  EXPECT_EQ(wrong, (nlohmann::json{{"value", nlohmann::json::array()}})) << app.stderr_text();
  const std::string file = read_file(inventory_file(home.path()));
  EXPECT_NE(file.find("\"which\": \"later\""), std::string::npos);
}

TEST(StoreCallOrder, AListenerHearsOfASetBeforeItResolvesWithTheMembersInTheirOrder) {
  TestHome home;
  AppProcess app(kHost, {}, {}, home.path());
  ASSERT_TRUE(page_ready(app)) << app.stderr_text();
  auto heard = app.run(R"(
    const heard = [];
    await Wickmere.event.listen('store://change', (event) => heard.push(event.payload));
    const counts = [];
    for (let i = 1; i <= 5; i++) { await shellStore.set('probe', {n: i}); counts.push(heard.length); }
    return {counts, keys: Object.keys(heard[0]), last: heard[4]};)");
  const nlohmann::json expected = {{"counts", {1, 2, 3, 4, 5}},
                                   {"keys", {"path", "resourceId", "key", "value", "exists"}},
                                   {"last",
                                    {{"path", inventory_file(home.path()).native()},
                                     {"key", "probe"},
                                     {"value", {{"n", 5}}},
                                     {"exists", true}}}};
  ASSERT_TRUE(heard.contains("value")) << heard;
  EXPECT_EQ(heard["value"]["counts"], expected["counts"]);
  EXPECT_EQ(heard["value"]["keys"], expected["keys"]);
  EXPECT_EQ(heard["value"]["last"]["key"], "probe");
  EXPECT_EQ(heard["value"]["last"]["value"], expected["last"]["value"]);
  EXPECT_EQ(heard["value"]["last"]["path"], expected["last"]["path"]);
  EXPECT_EQ(heard["value"]["last"]["exists"], true);
}

}  // namespace
}  // namespace kestrune::e2e
