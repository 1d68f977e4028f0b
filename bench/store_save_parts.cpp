// The native half of the store-save bench: a 10,000-item inventory as the page's JSON
// encoding sends it, then each step the store takes with it (reading the JSON, making the
// file's text, the safe write), beside a bare write + fsync + rename of the same bytes.
//   store_save_parts <folder> [items] [runs]
// Prints one JSON object of medians in milliseconds (and the sizes in bytes).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/page_json_reader.hpp"

#include "groups/store/atomic_file_write.hpp"
#include "groups/store/store_file_writer.hpp"

using Clock = std::chrono::steady_clock;
using kestrune::store::Json;

namespace {

// The same shape and sizes of values as the page's items: names of 20-40 characters, amounts
// with cents, a third of them sold.
std::string page_json(int items) {
  Json list = Json::array();
  for (int i = items; i >= 1; --i) {
    char number[16];
    std::snprintf(number, sizeof number, "ITM-%04d", i);
    Json item = {{"id", "i" + std::to_string(1718000000000LL + i * 7919LL)},
                 {"number", number},
                 {"name", "Vintage Pyrex mixing bowl set no. " + std::to_string(i)},
                 {"cost", (i % 97) + 0.25 * (i % 4)},
                 {"askPrice", (i % 89) * 2 + 19.99},
                 {"platform", i % 3 == 0 ? "eBay" : "Facebook Marketplace"},
                 {"status", i % 3 == 0 ? "sold" : "listed"},
                 {"soldPrice", i % 3 == 0 ? (i % 89) * 2 + 15.5 : 0},
                 {"shipCharged", i % 3 == 0 ? 8.95 : 0},
                 {"shipCost", i % 3 == 0 ? 7.4 : 0},
                 {"fees", i % 3 == 0 ? 3.21 : 0},
                 {"added", "2024-06-10"}};
    if (i % 3 == 0) item["soldDate"] = "2024-07-01";
    list.push_back(std::move(item));
  }
  return Json{{"items", list}, {"nextNumber", items + 1}}.dump();
}

double median_ms(int runs, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    step();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void bare_write(const std::filesystem::path& path, const std::string& text) {
  auto temporary = path.string() + ".bare";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(fd) != 0) {
    std::perror("bare write");
    std::exit(1);
  }
  ::close(fd);
  ::rename(temporary.c_str(), path.c_str());
  int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  ::fsync(folder);
  ::close(folder);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path folder = argv[1];
  const int items = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 15;

  const std::string sent = page_json(items);
  Json state;
  // As the shell reads a call body: the fast reader.
  const double reading = median_ms(runs, [&] { state = *wickmere::read_json_fast(sent); });
  kestrune::store::StoreEntries entries{{"inventory-data", state}};
  std::string text;
  const double fileText = median_ms(runs, [&] { text = kestrune::store::store_file_text(entries); });
  const auto path = folder / "inventory.json";
  const double disk = median_ms(runs, [&] {
    if (!kestrune::store::replace_file_atomically(path, text)) std::exit(1);
  });
  const auto barePath = folder / "bare.json";
  const double bare = median_ms(runs, [&] { bare_write(barePath, text); });
  Json copy;
  const double copying = median_ms(runs, [&] { copy = state; });

  std::printf("%s\n", Json{{"items", items},
                           {"sentBytes", sent.size()},
                           {"fileBytes", text.size()},
                           {"jsonReadingMs", reading},
                           {"valueCopyMs", copying},
                           {"fileTextMs", fileText},
                           {"safeWriteMs", disk},
                           {"bareWriteMs", bare}}
                          .dump()
                          .c_str());
  return 0;
}
