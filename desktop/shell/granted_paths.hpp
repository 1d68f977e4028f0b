#pragma once
// Paths the user handed to the application during this run: a file chosen in a save panel, a
// file or folder dropped on a window. The file group lets its commands reach them on top of its
// configured scope; the dialog group adds what the user chooses. The shell owns the one list,
// so the two groups share it without knowing each other. Any thread.
#include <filesystem>
#include <mutex>
#include <set>

namespace wickmere {

class GrantedPaths {
 public:
  // This path alone, taken literally: "*", "?", "[" and "]" in it are themselves.
  void add_file(const std::filesystem::path& path);
  // The folder and everything beneath it.
  void add_tree(const std::filesystem::path& folder);

  // Whether the path (absolute; "." components and repeated or trailing separators are
  // ignored) is one of the files or lies in one of the folders. A path with ".." in it is not
  // covered: resolve it first.
  bool covers(const std::filesystem::path& path) const;

 private:
  mutable std::mutex m_lock;
  std::set<std::filesystem::path> m_files;
  std::set<std::filesystem::path> m_trees;
};

}  // namespace wickmere
