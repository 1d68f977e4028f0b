// The native half of the store-load bench: a file of many small keys ("k<i>": <i>, in the
// file's form and order) loaded by the page's load call through a shell with the store group
// and no window, in a process of its own. Beside it, the SIMD parse of the same text alone (the
// floor), after the load, so that its buffers do not count in the load's memory.
//   store_load_driver <folder> <keys>
// Prints one JSON object (milliseconds, bytes, KiB).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <simdjson.h>

#include "store_bench_shell.hpp"
#include "system/free_memory.hpp"

namespace {

using namespace store_bench;

std::string many_keys_file(int keys) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(keys));
  for (int i = 0; i < keys; ++i) names.push_back("k" + std::to_string(i));
  std::sort(names.begin(), names.end());
  std::string text = "{";
  for (const auto& name : names) {
    text += text.size() > 1 ? ",\n  \"" : "\n  \"";
    text += name;
    text += "\": ";
    text += name.substr(1);
  }
  text += "\n}";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = prepare_driver(argc, argv, 2, "<folder> <keys>");
  const int keys = std::atoi(argv[2]);
  const auto file = folder / "com.quorvane.kestrune" / "inventory.json";
  std::filesystem::create_directories(file.parent_path());
  {
    const std::string text = many_keys_file(keys);
    std::ofstream(file, std::ios::binary) << text;
  }
  kestrune::system::give_back_free_memory();

  StoreShell store;
  const long beforeKib = resident_kib();
  auto start = Clock::now();
  const std::string rid = store.load();
  const double loadMs = ms_since(start);
  const long afterKib = resident_kib();
  const long peakKib = status_kib("VmHWM:");
  const auto length = store.send("length", "{\"rid\":" + rid + "}");
  if (std::get<Json>(length.body) != keys) {
    std::fprintf(stderr, "the load did not hold every key\n");
    return 1;
  }
  kestrune::system::give_back_free_memory();
  const long heldKib = resident_kib();

  // The floor: the file's text parsed alone, by a parser of its own as the load's is.
  simdjson::padded_string padded;
  if (simdjson::padded_string::load(file.native()).get(padded) != simdjson::SUCCESS) return 1;
  start = Clock::now();
  {
    simdjson::dom::parser parser;
    simdjson::dom::element parsed;
    if (parser.parse(padded).get(parsed) != simdjson::SUCCESS) return 1;
  }
  const double parseMs = ms_since(start);

  std::printf("%s\n", Json{{"keys", keys},
                           {"fileBytes", std::filesystem::file_size(file)},
                           {"loadMs", loadMs},
                           {"parseFloorMs", parseMs},
                           {"beforeKiB", beforeKib},
                           {"afterLoadKiB", afterKib},
                           {"peakKiB", peakKib},
                           {"heldKiB", heldKib}}
                          .dump()
                          .c_str());
  std::fflush(stdout);
  std::_Exit(0);
}
