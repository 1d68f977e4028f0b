// Delete and Export CSV in the real window with native dialogs: the test build answers the
// dialogs through the GTK layer's test seam, and one test drives the real message box and save
// panel with keystrokes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app_process.hpp"

// X11's headers define macros (None, Bool, Status) that clash with GoogleTest's, so they come last.
#include <X11/Xlib.h>

namespace kestrune::e2e {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

const std::string kHost = KESTRUNE_E2E_HOST;

const std::string kCsvHeader =
    "Item Number,Name,Status,Platform,Date Added,Date Sold,Cost,Asking Price,Sold Price,Shipping Charged,"
    "Shipping Paid,Fees,Profit";

std::string utc_today() {
  const std::chrono::year_month_day day(
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  char text[16];
  std::snprintf(text, sizeof(text), "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

std::string read_file(const stdfs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class DialogsAndFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_app.wait_line("LOADED ", kStartLimit).has_value()) << m_app.stderr_text();
    // The notice is cleared so that a test sees only what its own step shows.
    m_app.run("document.getElementById('toast').textContent = ''; return true;");
  }

  // Adds an item through the add form, as a user does.
  void add_item(const std::string& name, const std::string& platform = "eBay") {
    const json result =
        m_app.run("document.getElementById('fName').value = " + json(name).dump() + ";" +
                  "document.getElementById('fPlatform').value = " + json(platform).dump() + ";" +
                  R"(document.getElementById('fCost').value = '8';
                                     document.getElementById('fPrice').value = '20';
                                     document.getElementById('fStatus').value = 'listed';
                                     await addItem();
                                     return document.getElementById('toast').textContent;)");
    ASSERT_TRUE(result.contains("value")) << result.dump();
  }

  // The dialogs on screen, once there is at least one.
  json wait_for_dialogs() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    json shown;
    do {
      shown = m_app.run_request({{"dialogs", true}});
      if (!shown.empty()) break;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return shown;
  }

  bool answer(const json& reply) { return m_app.run_request({{"answerDialog", reply}}) == true; }

  // Starts a page action that waits for a dialog; `finish` awaits it.
  void start(const std::string& action) { m_app.run("window.__action = " + action + "; return true;"); }
  json finish() { return m_app.run("await window.__action; return true;"); }

  json page(const std::string& script) { return m_app.run(script).value("value", json()); }
  std::string notice() {
    return page("return document.getElementById('toast').textContent;").get<std::string>();
  }
  json item_numbers() { return page("return state.items.map((it) => it.number);"); }

  AppProcess m_app{kHost};
};

TEST_F(DialogsAndFiles, DeleteAsksInANativeBoxAndOnlyOkDeletes) {
  add_item("Lamp");
  const std::string deleteFirst = "removeItem(state.items[0].id)";

  // Cancel, Escape and closing the box all leave the item and show nothing.
  for (const json& reply : {json{{"button", "Cancel"}}, json{{"escape", true}}, json{{"closed", true}}}) {
    m_app.run("document.getElementById('toast').textContent = ''; return true;");
    start(deleteFirst);
    const json shown = wait_for_dialogs();
    ASSERT_EQ(shown.size(), 1u) << shown.dump();
    EXPECT_EQ(shown[0]["kind"], "message");
    EXPECT_EQ(shown[0]["title"], "Kestrune");
    EXPECT_EQ(shown[0]["heading"], "Kestrune");
    EXPECT_EQ(shown[0]["text"], "Delete ITM-0001 — Lamp?");
    EXPECT_EQ(shown[0]["buttons"], json({"Cancel", "OK"}));
    ASSERT_TRUE(answer(reply)) << reply.dump();
    EXPECT_EQ(finish(), json({{"value", true}}));
    EXPECT_EQ(item_numbers(), json({"ITM-0001"})) << reply.dump();
    EXPECT_EQ(notice(), "") << reply.dump();
  }

  // OK deletes, saves and tells so; the Delete button itself starts it.
  m_app.run("document.querySelector('button[data-act=\"delete\"]').click(); return true;");
  ASSERT_EQ(wait_for_dialogs().size(), 1u);
  ASSERT_TRUE(answer({{"button", "OK"}}));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (notice() != "Item deleted" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(notice(), "Item deleted");
  EXPECT_EQ(item_numbers(), json::array());
  EXPECT_EQ(page("return state.nextNumber;"), 2);
}

TEST_F(DialogsAndFiles, ExportWritesTheExactCsvWhereTheUserChoseReplacingAFileWhole) {
  add_item("Lamp \"big\", brass", "Facebook Marketplace");
  add_item("Chair");
  const std::string today = utc_today();
  const std::string expected =
      kCsvHeader + "\nITM-0002,\"Chair\",listed,eBay," + today +
      ",,8.00,20.00,0.00,0.00,0.00,0.00,\nITM-0001,\"Lamp \"\"big\"\", brass\",listed,"
      "Facebook Marketplace," +
      today + ",,8.00,20.00,0.00,0.00,0.00,0.00,";
  const stdfs::path chosen = m_app.home() / "exports" / "my inventory [1].csv";
  stdfs::create_directories(chosen.parent_path());
  std::ofstream(chosen) << std::string(10000, '#') << "\nold text that must not survive\n";

  m_app.run("document.querySelector('.btn-export').click(); return true;");
  const json shown = wait_for_dialogs();
  ASSERT_EQ(shown.size(), 1u) << shown.dump();
  EXPECT_EQ(shown[0]["kind"], "save");
  EXPECT_EQ(shown[0]["proposedName"], "inventory-" + today + ".csv");
  EXPECT_EQ(shown[0]["filters"], json({"CSV"}));
  ASSERT_TRUE(answer({{"paths", {chosen.string()}}}));

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (notice() != "CSV exported" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(notice(), "CSV exported");
  EXPECT_EQ(read_file(chosen), expected);

  // A second export to the same file in the same run passes the scope check again.
  m_app.run("document.getElementById('toast').textContent = ''; return true;");
  start("exportCsv()");
  ASSERT_EQ(wait_for_dialogs().size(), 1u);
  ASSERT_TRUE(answer({{"paths", {chosen.string()}}}));
  EXPECT_EQ(finish(), json({{"value", true}}));
  EXPECT_EQ(notice(), "CSV exported");
  EXPECT_EQ(read_file(chosen), expected);
}

TEST_F(DialogsAndFiles, CancellingTheSavePanelWritesAndShowsNothing) {
  add_item("Lamp");
  m_app.run("document.getElementById('toast').textContent = ''; return true;");
  for (const json& reply : {json{{"cancel", true}}, json{{"closed", true}}}) {
    start("exportCsv()");
    ASSERT_EQ(wait_for_dialogs().size(), 1u);
    ASSERT_TRUE(answer(reply));
    EXPECT_EQ(finish(), json({{"value", true}}));
    EXPECT_EQ(notice(), "") << reply.dump();
  }
  // Nothing was written where the panel could have saved its proposed name.
  const std::string proposed = "inventory-" + utc_today() + ".csv";
  EXPECT_FALSE(stdfs::exists(m_app.home() / proposed));
  EXPECT_FALSE(stdfs::exists(stdfs::current_path() / proposed));
}

TEST_F(DialogsAndFiles, ThePageReachesOnlyTheWriteAndOnlyPathsTheUserChose) {
  EXPECT_EQ(
      m_app.run("return await Wickmere.core.invoke('plugin:fs|read_text_file', {path: '/etc/hostname'});"),
      json({{"rejected", "Command plugin:fs|read_text_file not allowed by ACL"}}));
  const stdfs::path never = m_app.home() / "never chosen.csv";
  EXPECT_EQ(m_app.run("return await Wickmere.fs.writeTextFile(" + json(never.string()).dump() + ", 'x');"),
            json({{"rejected", "forbidden path: " + never.string()}}));
  EXPECT_FALSE(stdfs::exists(never));
}

// A grant names the place the user chose; what lies there or on the way may change after the
// choice. Regressions: a FIFO put at the chosen path held a worker in open() for good (the
// export never answered), and a folder on the way replaced by a link to another folder took
// the write there.
TEST_F(DialogsAndFiles, AChosenPathChangedAfterTheChoiceIsNeitherWaitedOnNorWrittenThrough) {
  const stdfs::path other = m_app.home() / "other";
  stdfs::create_directories(other);
  struct Row {
    const char* name;
    stdfs::path chosen;
    std::function<void(const stdfs::path&)> change;
    std::string rejection;
  };
  const stdfs::path fifo = m_app.home() / "pipe" / "report.csv";
  const stdfs::path linked = m_app.home() / "dir" / "report.csv";
  const Row rows[] = {
      {"the chosen file replaced by a FIFO", fifo,
       [](const stdfs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "failed to open file at path: " + fifo.string() + " with error: not a regular file: fifo"},
      {"the chosen file's folder replaced by a link to another folder", linked,
       [&](const stdfs::path& path) {
         stdfs::remove_all(path.parent_path());
         stdfs::create_directory_symlink(other, path.parent_path());
       },
       "forbidden path: " + linked.string()},
  };
  for (const Row& row : rows) {
    stdfs::create_directories(row.chosen.parent_path());
    start("Wickmere.dialog.save({})");
    ASSERT_EQ(wait_for_dialogs().size(), 1u) << row.name;
    ASSERT_TRUE(answer({{"paths", {row.chosen.string()}}})) << row.name;
    ASSERT_EQ(finish(), json({{"value", true}})) << row.name;
    row.change(row.chosen);
    EXPECT_EQ(m_app.run("return await Wickmere.fs.writeTextFile(" + json(row.chosen.string()).dump() + ", 'x');"),
              json({{"rejected", row.rejection}}))
        << row.name;
    EXPECT_FALSE(stdfs::exists(other / "report.csv")) << row.name;
  }
  // The page's export to the pipe fails the ordinary way, and the program goes on answering.
  add_item("Lamp");
  m_app.run("document.getElementById('toast').textContent = ''; return true;");
  start("exportCsv()");
  ASSERT_EQ(wait_for_dialogs().size(), 1u);
  ASSERT_TRUE(answer({{"paths", {fifo.string()}}}));
  EXPECT_EQ(finish(), json({{"value", true}}));
  EXPECT_EQ(notice(), "Could not export — try again");
  EXPECT_EQ(m_app.run("return await Wickmere.core.invoke('plugin:app|version');"), json({{"value", "1.0.1"}}));
}

TEST_F(DialogsAndFiles, AlertShowsABoxAndReturnsAtOnce) {
  EXPECT_EQ(m_app.run("return alert('x') === undefined;"), json({{"value", true}}));
  const json shown = wait_for_dialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["heading"], "Kestrune");
  EXPECT_EQ(shown[0]["text"], "x");
  EXPECT_EQ(shown[0]["buttons"], json({"OK"}));
  EXPECT_TRUE(answer({{"button", "OK"}}));
}

// The viewable top-level windows that are not menus or pop-ups, in stacking order.
std::vector<Window> top_level_windows() {
  std::vector<Window> found;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return found;
  // A window that goes while the list is read is an error Xlib would end the test over.
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable && attributes.override_redirect == 0) {
        found.push_back(children[i]);
      }
    }
  }
  if (children != nullptr) XFree(children);
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return found;
}

// The newest top-level window besides the given ones, once it is on screen.
std::optional<Window> wait_for_new_window(const std::vector<Window>& known) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  do {
    for (Window window : top_level_windows()) {
      if (std::find(known.begin(), known.end(), window) == known.end()) return window;
    }
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

int keys(Window window, const std::string& what) {
  return std::system(("xdotool windowfocus --sync " + std::to_string(window) + " " + what).c_str());
}

TEST_F(DialogsAndFiles, TheRealMessageBoxAndSavePanelAnswerTheKeyboard) {
  add_item("Lamp");
  const std::vector<Window> before = top_level_windows();

  // Escape on the real box answers Cancel: nothing is deleted.
  start("removeItem(state.items[0].id)");
  auto box = wait_for_new_window(before);
  ASSERT_TRUE(box.has_value());
  ASSERT_EQ(keys(*box, "key Escape"), 0);
  EXPECT_EQ(finish(), json({{"value", true}}));
  EXPECT_EQ(item_numbers(), json({"ITM-0001"}));

  // Alt+O is the OK button's mnemonic: the item goes.
  start("removeItem(state.items[0].id)");
  box = wait_for_new_window(before);
  ASSERT_TRUE(box.has_value());
  ASSERT_EQ(keys(*box, "key alt+o"), 0);
  EXPECT_EQ(finish(), json({{"value", true}}));
  EXPECT_EQ(item_numbers(), json::array());
  EXPECT_EQ(notice(), "Item deleted");

  // The real save panel: the name field takes a whole path, Return saves there.
  add_item("Chair");
  const stdfs::path chosen = m_app.home() / "typed.csv";
  start("exportCsv()");
  auto panel = wait_for_new_window(before);
  ASSERT_TRUE(panel.has_value());
  ASSERT_EQ(wait_for_dialogs().at(0)["kind"], "save");
  ASSERT_EQ(keys(*panel, "key ctrl+a type --delay 20 " + chosen.string()), 0);
  ASSERT_EQ(keys(*panel, "key Return"), 0);
  EXPECT_EQ(finish(), json({{"value", true}}));
  EXPECT_EQ(notice(), "CSV exported");
  EXPECT_EQ(read_file(chosen), kCsvHeader + "\nITM-0002,\"Chair\",listed,eBay," + utc_today() +
                                   ",,8.00,20.00,0.00,0.00,0.00,0.00,");
}

}  // namespace
}  // namespace kestrune::e2e
