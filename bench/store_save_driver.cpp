// The native half of the store-save bench, through the shell's public road only: a shell with
// the store group and no window gets the page's set and save calls with the body the page
// sends, so the time runs from the body's arrival to the synced file. Beside it, in turns, a
// bare write + fsync + rename of the same file's bytes and the SIMD parse of the same body
// alone (floors). Then the process's CPU per save, its resident memory after the first and the
// last save, and a fresh shell's load of the file and first get, and the compression of that
// get's answer for the scheme road.
//   store_save_driver <folder> [items] [saves]
// Prints one JSON object (milliseconds, bytes, KiB).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <simdjson.h>

#include "shell/answer_compression.hpp"
#include "store_bench_shell.hpp"

namespace {

using namespace store_bench;

// The page's inventory, in the order and spelling the page's JSON encoding gives it (the page
// side of the bench builds the same items).
std::string page_state(int items) {
  std::string text = "{\"items\":[";
  char buffer[512];
  for (int i = items; i >= 1; --i) {
    const bool sold = i % 3 == 0;
    std::snprintf(buffer, sizeof buffer, "ITM-%04d", i);
    // Written by hand: the page's key order, which a sorted JSON object would lose.
    std::ostringstream out;
    // Whole values without a fraction, the rest in their shortest form, as the page writes them.
    auto number = [](double value) {
      return value == static_cast<double>(static_cast<long long>(value)) ? std::to_string(static_cast<long long>(value))
                                                                         : Json(value).dump();
    };
    out << "{\"id\":\"i" << (1718000000000LL + i * 7919LL) << "\",\"number\":\"" << buffer
        << "\",\"name\":\"Vintage Pyrex mixing bowl set no. " << i << "\",\"cost\":"
        << number((i % 97) + 0.25 * (i % 4)) << ",\"askPrice\":" << number((i % 89) * 2 + 19.99)
        << ",\"platform\":\"" << (sold ? "eBay" : "Facebook Marketplace") << "\",\"status\":\""
        << (sold ? "sold" : "listed") << "\",\"soldPrice\":" << (sold ? number((i % 89) * 2 + 15.5) : "0")
        << ",\"shipCharged\":" << (sold ? "8.95" : "0") << ",\"shipCost\":" << (sold ? "7.4" : "0")
        << ",\"fees\":" << (sold ? "3.21" : "0") << ",\"added\":\"2024-06-10\"";
    if (sold) out << ",\"soldDate\":\"2024-07-01\"";
    out << "}";
    text += out.str();
    if (i > 1) text += ",";
  }
  text += "],\"nextNumber\":" + std::to_string(items + 1) + "}";
  return text;
}

double cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void bare_write(const std::filesystem::path& path, const std::string& text) {
  const auto temporary = path.string() + ".bare";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0) {
    std::perror("bare write");
    std::exit(1);
  }
  ::close(fd);
  ::rename(temporary.c_str(), path.c_str());
  const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  ::fsync(folder);
  ::close(folder);
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t answer_size(const wickmere::CallAnswer& answer) {
  if (const auto* json = std::get_if<Json>(&answer.body)) return json->dump().size();
  if (const auto* ordered = std::get_if<wickmere::OrderedJson>(&answer.body)) return ordered->dump().size();
  if (const auto* text = std::get_if<wickmere::JsonText>(&answer.body)) return text->text.size();
  return std::get<wickmere::Bytes>(answer.body).size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = prepare_driver(argc, argv, 1, "<folder> [items] [saves]");
  const int items = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int saves = std::max(argc > 3 ? std::atoi(argv[3]) : 9, 1);
  const auto file = folder / "com.quorvane.kestrune" / "inventory.json";
  const auto barePath = folder / "bare.json";

  const std::string state = page_state(items);
  std::vector<double> set, save, native, bare, parse, cpu;
  long firstKib = 0, lastKib = 0;
  std::size_t fileBytes = 0;
  simdjson::dom::parser parser;
  {
    StoreShell store;
    const std::string rid = store.load();
    const std::string setBody = "{\"rid\":" + rid + ",\"key\":\"inventory-data\",\"value\":" + state + "}";
    const std::string saveBody = "{\"rid\":" + rid + "}";
    std::string written;
    for (int run = 0; run < saves; ++run) {
      // In turns, so that neither side always meets a warmer cache or a busier disk.
      const double cpuStart = cpu_ms();
      auto start = Clock::now();
      store.send("set", setBody);
      set.push_back(ms_since(start));
      start = Clock::now();
      store.send("save", saveBody);
      save.push_back(ms_since(start));
      native.push_back(set.back() + save.back());
      store.settle();
      cpu.push_back(cpu_ms() - cpuStart);
      if (run == 0) {
        firstKib = resident_kib();
        written = file_text(file);
        fileBytes = written.size();
      }
      lastKib = resident_kib();

      start = Clock::now();
      bare_write(barePath, written);
      bare.push_back(ms_since(start));

      start = Clock::now();
      simdjson::dom::element parsed;
      if (parser.parse(setBody).get(parsed) != simdjson::SUCCESS) return 1;
      parse.push_back(ms_since(start));
    }
  }

  // A fresh start over the saved file: the page's load, then its first get.
  StoreShell fresh;
  auto start = Clock::now();
  const std::string rid = fresh.load();
  const double loadMs = ms_since(start);
  start = Clock::now();
  const auto got = fresh.send("get", "{\"rid\":" + rid + ",\"key\":\"inventory-data\"}");
  const double getMs = ms_since(start);
  // What the scheme road adds before the answer leaves: its compression, on a worker.
  const wickmere::EncodedAnswer encoded = wickmere::encode_answer(wickmere::CallAnswer(got));
  start = Clock::now();
  const auto gzipped = wickmere::gzip_answer_body(encoded.body);
  const double gzipMs = ms_since(start);

  std::printf("%s\n", Json{{"items", items},
                           {"saves", saves},
                           {"sentBytes", state.size()},
                           {"fileBytes", fileBytes},
                           {"setMs", median(set)},
                           {"saveMs", median(save)},
                           {"nativeMs", median(native)},
                           {"bareWriteMs", median(bare)},
                           {"parseFloorMs", median(parse)},
                           {"cpuPerSaveMs", median(cpu)},
                           {"firstSaveKiB", firstKib},
                           {"lastSaveKiB", lastKib},
                           {"loadMs", loadMs},
                           {"getMs", getMs},
                           {"getAnswerBytes", answer_size(got)},
                           {"gzipMs", gzipMs},
                           {"gzipBytes", gzipped ? gzipped->size() : encoded.body.size()}}
                          .dump()
                          .c_str());
  std::fflush(stdout);
  std::_Exit(0);
}
