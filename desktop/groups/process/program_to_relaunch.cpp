/*
 * Picks the program a relaunch starts, falling back to the running path when the folder layout,
 * the bounded read of its info list, the name lookup or the layout's program check fails.
 */
#include "groups/process/program_to_relaunch.hpp"

#include "context/application_folder_layout.hpp"
#include "context/info_list.hpp"
#include "system/small_file.hpp"

namespace kestrune {

std::filesystem::path program_to_relaunch(const std::filesystem::path& running) {
  const auto layout = ApplicationFolderLayout::around(running);
  if (!layout) return running;
  const auto bytes = system::read_small_file(layout->info_list(), kLargestInfoList);
  if (!bytes) return running;
  const auto name = info_list_text(*bytes, "CFBundleExecutable");
  if (!name) return running;
  return layout->program(*name).value_or(running);
}

}  // namespace kestrune
