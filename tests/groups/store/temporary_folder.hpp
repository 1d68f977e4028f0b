/*
 * Gives each test its own folder, made by mkdtemp under /tmp and removed with everything in it by
 * the destructor, which ignores errors; file_text and write_text read or replace a whole file as
 * raw bytes.
 */
#pragma once
// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrune::store {

class TemporaryFolder {
 public:
  TemporaryFolder() {
    // mkdtemp fills in the six X characters in place, so the pattern has to be a writable array
    // rather than a string literal.
    char pattern[] = "/tmp/kestrune-store-XXXXXX";
    m_path = ::mkdtemp(pattern);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace kestrune::store
