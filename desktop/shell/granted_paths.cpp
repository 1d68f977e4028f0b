#include "shell/granted_paths.hpp"

#include <string>

namespace wickmere {

namespace {

// One spelling per path: no empty or "." components, no trailing separator. ".." stays, since
// what it stands for depends on the links on the way.
std::filesystem::path plain(const std::filesystem::path& path) {
  std::filesystem::path result =
      path.has_root_directory() ? std::filesystem::path("/") : std::filesystem::path();
  for (const auto& component : path.relative_path()) {
    if (component.empty() || component == ".") continue;
    result /= component;
  }
  return result;
}

bool within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

void GrantedPaths::add_file(const std::filesystem::path& path) {
  std::lock_guard guard(m_lock);
  m_files.insert(plain(path));
}

void GrantedPaths::add_tree(const std::filesystem::path& folder) {
  std::lock_guard guard(m_lock);
  m_trees.insert(plain(folder));
}

bool GrantedPaths::covers(const std::filesystem::path& path) const {
  const std::filesystem::path asked = plain(path);
  // A path that climbs out of a folder again is not judged by its spelling.
  for (const auto& component : asked) {
    if (component == "..") return false;
  }
  std::lock_guard guard(m_lock);
  if (m_files.contains(asked)) return true;
  for (const auto& folder : m_trees) {
    if (within(asked, folder)) return true;
  }
  return false;
}

}  // namespace wickmere
