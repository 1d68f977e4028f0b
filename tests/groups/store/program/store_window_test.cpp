// The inventory file with the real program in its window: typed items reach the file in its
// exact form, quitting and signals write it, a reload keeps the state, a damaged file is left.
#include <signal.h>

#include "store_program.hpp"

namespace kestrune::e2e {
namespace {

TEST(StoreWindow, AFirstRunThatQuitsAtOnceLeavesExactlyAnEmptyObject) {
  TestHome home;
  AppProcess app(kHost, {}, {}, home.path());
  // Quitting before the page has opened its store leaves nothing to write; "at once" is as
  // soon as the page shows its (empty) list.
  ASSERT_TRUE(page_ready(app)) << app.stderr_text();
  const std::string window = focused_window();
  ASSERT_FALSE(window.empty()) << app.stderr_text();
  EXPECT_FALSE(std::filesystem::exists(inventory_file(home.path()).parent_path()))
      << "nothing before a write";
  keys(window, "ctrl+q");
  ASSERT_EQ(app.wait_exit(std::chrono::seconds(20)), 0) << app.stderr_text();
  EXPECT_EQ(read_file(inventory_file(home.path())), "{}");
}

TEST(StoreWindow, AnItemTypedIntoThePageIsInTheFileInItsFormAndShownAtTheNextStart) {
  TestHome home;
  {
    AppProcess app(kHost, {}, {}, home.path());
    ASSERT_TRUE(page_ready(app)) << app.stderr_text();
    const std::string window = focused_window();
    ASSERT_FALSE(window.empty());
    type_item(app, window, "Pyrex bowl", "12.5", "25");
    ASSERT_TRUE(page_reaches(app, "document.getElementById('toast').textContent === 'ITM-0001 added'"));
    keys(window, "ctrl+q");
    ASSERT_EQ(app.wait_exit(std::chrono::seconds(20)), 0) << app.stderr_text();
  }
  const std::string text = read_file(inventory_file(home.path()));
  EXPECT_TRUE(std::regex_match(text, first_item_file("Pyrex bowl"))) << text;

  AppProcess again(kHost, {}, {}, home.path());
  ASSERT_TRUE(page_ready(again)) << again.stderr_text();
  EXPECT_TRUE(page_reaches(again,
                           "document.getElementById('list').textContent.includes('Pyrex bowl') && "
                           "document.getElementById('list').textContent.includes('ITM-0001')"));
}

TEST(StoreWindow, AReloadOfThePageKeepsTheStateWithoutReadingTheFile) {
  TestHome home;
  AppProcess app(kHost, {}, {}, home.path());
  ASSERT_TRUE(page_ready(app)) << app.stderr_text();
  app.run(
      "document.getElementById('fName').value = 'Kept in memory'; await addItem(); "
      "return document.getElementById('toast').textContent;");
  ASSERT_TRUE(std::filesystem::exists(inventory_file(home.path())));
  // Changed on disk behind the program's back: a reload that read the file would show nothing.
  write_file(inventory_file(home.path()), "{}");
  app.run("setTimeout(() => location.reload(), 0); return true;");
  ASSERT_TRUE(page_ready(app)) << app.stderr_text();
  EXPECT_TRUE(page_reaches(app, "document.getElementById('list').textContent.includes('Kept in memory')"));
  EXPECT_EQ(read_file(inventory_file(home.path())), "{}");
}

TEST(StoreWindow, ASignalRightAfterASetEndsTheLoopAndTheStateIsWritten) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    TestHome home;
    AppProcess app(kHost, {}, {}, home.path());
    ASSERT_TRUE(page_ready(app)) << app.stderr_text();
    // The page's own set, without its save: only the automatic save (200 ms) or the end of
    // the loop can write it, and the signal comes first.
    auto set = app.run(
        "state.items.unshift({id: 'i1', number: 'ITM-0001', name: 'Signalled', cost: 1, askPrice: 2, "
        "platform: 'eBay', status: 'instock', soldPrice: 0, shipCharged: 0, shipCost: 0, fees: 0, "
        "added: '2024-06-10'}); state.nextNumber = 2; await shellStore.set(KEY, state); return true;");
    ASSERT_EQ(set, (nlohmann::json{{"value", true}}));
    ::kill(app.pid(), signal);
    ASSERT_EQ(app.wait_exit(std::chrono::seconds(20)), 0) << "signal " << signal << "\n" << app.stderr_text();
    const std::string text = read_file(inventory_file(home.path()));
    EXPECT_NE(text.find("\"name\": \"Signalled\""), std::string::npos) << "signal " << signal << ":\n"
                                                                       << text;
  }
}

TEST(StoreWindow, ADamagedFileIsRefusedByNameAndLeftAsItWas) {
  TestHome home;
  const std::string damaged = "{\n  \"inventory-data\": {\n    \"items\": [\n      {\"name\": \"Half writ";
  write_file(inventory_file(home.path()), damaged);
  AppProcess app(kHost, {}, {}, home.path());
  ASSERT_TRUE(page_ready(app)) << app.stderr_text();
  auto load = app.run("await Wickmere.store.load('inventory.json', {autoSave: 200}); return 'opened';");
  EXPECT_EQ(
      load,
      (nlohmann::json{{"rejected", "the saved file could not be read and was left untouched: " +
                                       inventory_file(home.path()).native() +
                                       ": the JSON text ends before it is complete (line 4, column 26)"}}));
  // The person goes on working; neither their saves nor the end of the run touch the file.
  app.run("document.getElementById('fName').value = 'After the damage'; await addItem(); return true;");
  const std::string window = focused_window();
  keys(window, "ctrl+q");
  ASSERT_EQ(app.wait_exit(std::chrono::seconds(20)), 0) << app.stderr_text();
  EXPECT_EQ(read_file(inventory_file(home.path())), damaged);
}

}  // namespace
}  // namespace kestrune::e2e
