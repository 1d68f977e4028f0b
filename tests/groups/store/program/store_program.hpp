#pragma once
// What the store's program tests share: where the inventory file is in a home folder, waiting
// for the page, and typing into the window as a person does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/app_process.hpp"

namespace kestrune::e2e {

inline const std::string kHost = KESTRUNE_E2E_HOST;

inline std::filesystem::path inventory_file(const std::filesystem::path& home) {
  return home / ".local" / "share" / "com.quorvane.kestrune" / "inventory.json";
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A home folder of the test's own, for runs one after another on the same files.
class TestHome {
 public:
  TestHome() {
    char folder[] = "/tmp/kestrune-store-e2e-XXXXXX";
    m_path = ::mkdtemp(folder);
  }
  ~TestHome() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// The output of a shell command (for xdotool).
inline std::string command_output(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// Runs in the page until `condition` (a script expression) holds, checking every 50 ms, for
// 30 seconds at most; true when it came to hold.
inline bool page_reaches(AppProcess& app, const std::string& condition) {
  auto result = app.run("for (let i = 0; i < 600; i++) { if (" + condition +
                            ") return true; await new Promise(r => setTimeout(r, 50)); } return false;",
                        std::chrono::seconds(40));
  return result == nlohmann::json{{"value", true}};
}

// The page has loaded and drawn its list (no longer "Loading inventory…"); a failure says which
// of the two it did not reach.
inline ::testing::AssertionResult page_ready(AppProcess& app) {
  if (!app.wait_line("LOADED ", kStartLimit)) {
    return ::testing::AssertionFailure() << "the page did not load within " << kStartLimit.count() << " s";
  }
  if (!page_reaches(app, "!document.getElementById('list').textContent.includes('Loading inventory')")) {
    return ::testing::AssertionFailure() << "the page loaded but still shows \"Loading inventory\"";
  }
  return ::testing::AssertionSuccess();
}

// The X window of the program, with the keyboard focus given to it.
inline std::string focused_window() {
  std::string id = command_output("xdotool search --sync --onlyvisible --name '^Kestrune$' | head -1");
  if (!id.empty()) command_output("xdotool windowfocus --sync " + id);
  return id;
}

inline void keys(const std::string& id, const std::string& keys) {
  command_output("xdotool windowfocus --sync " + id + " key --delay 30 " + keys);
}

inline void type(const std::string& id, const std::string& text) {
  command_output("xdotool windowfocus --sync " + id + " type --delay 25 '" + text + "'");
}

// Adds an item as a person does: the name field, then Tab through cost and asking price, the
// platform and the status as they stand, and Return on "Add item".
inline void type_item(AppProcess& app, const std::string& window, const std::string& name,
                      const std::string& cost, const std::string& price) {
  app.run("document.getElementById('fName').focus(); return true;");
  type(window, name);
  keys(window, "Tab");
  type(window, cost);
  keys(window, "Tab");
  type(window, price);
  keys(window, "Tab Tab Tab Return");
}

// The file of a fresh run after its first item (cost 12.5, asking price 25, eBay, in stock),
// with the id and the date as patterns.
inline std::regex first_item_file(const std::string& name) {
  return std::regex(
      "\\{\n"
      "  \"inventory-data\": \\{\n"
      "    \"items\": \\[\n"
      "      \\{\n"
      "        \"added\": \"\\d{4}-\\d{2}-\\d{2}\",\n"
      "        \"askPrice\": 25,\n"
      "        \"cost\": 12\\.5,\n"
      "        \"fees\": 0,\n"
      "        \"id\": \"i\\d+\",\n"
      "        \"name\": \"" +
      name +
      "\",\n"
      "        \"number\": \"ITM-0001\",\n"
      "        \"platform\": \"eBay\",\n"
      "        \"shipCharged\": 0,\n"
      "        \"shipCost\": 0,\n"
      "        \"soldPrice\": 0,\n"
      "        \"status\": \"instock\"\n"
      "      \\}\n"
      "    \\],\n"
      "    \"nextNumber\": 2\n"
      "  \\}\n"
      "\\}");
}

}  // namespace kestrune::e2e
