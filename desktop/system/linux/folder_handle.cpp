#include "system/folder_handle.hpp"

#include <fcntl.h>

namespace kestrune::system {

int open_folder_handle(int parent, const char* name, bool followLink) {
  // A path-only descriptor: enough to walk from, and it needs no read permission on the folder.
  return ::openat(parent, name, O_PATH | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

}  // namespace kestrune::system
