// A helper for the kill test: opens a store on the path and saves one whole inventory state
// after another through the store's real write road until it is killed. State n holds
// 1 + n % 300 items, each named after n, and nextNumber n, so a file that mixes two states or
// holds half of one shows it. After its first save it writes one line to standard output, so
// that the test kills it while it saves again, however slowly the machine starts it.
#include <cstdio>
#include <string>

#include "groups/store/store_collection.hpp"
#include "groups/store/store_file_writer.hpp"
#include "shell/fake_timers.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  wickmere::testing::FakeTimers timers;
  kestrune::store::StoreCollection collection;
  auto store = collection.open(argv[1], std::nullopt, timers);
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().c_str());
    return 1;
  }
  for (long n = 1;; ++n) {
    kestrune::store::Json items = kestrune::store::Json::array();
    for (long j = 0; j < 1 + n % 300; ++j) {
      items.push_back({{"id", "i" + std::to_string(n * 1000 + j)},
                       {"number", "ITM-" + std::to_string(j)},
                       {"name", "state " + std::to_string(n)},
                       {"cost", 12.5},
                       {"askPrice", 25},
                       {"platform", "eBay"},
                       {"status", "instock"},
                       {"soldPrice", 0},
                       {"shipCharged", 0},
                       {"shipCost", 0},
                       {"fees", 0},
                       {"added", "2024-06-10"}});
    }
    (*store)->set("inventory-data", kestrune::store::stored_value(kestrune::store::Json{
                                        {"items", std::move(items)}, {"nextNumber", n}}));
    if (auto saved = (*store)->save(); !saved) {
      std::fprintf(stderr, "%s\n", saved.error().c_str());
      return 1;
    }
    if (n == 1) {
      std::fputs("saved\n", stdout);
      std::fflush(stdout);
    }
  }
}
