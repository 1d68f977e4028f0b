#include "system/free_memory.hpp"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestrune::system {

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr int kKept = 32 << 20;
    // One arena: a call's texts are freed and made again on different workers, and with an arena
    // per worker each would fault in pages of its own for the same texts.
    ::mallopt(M_ARENA_MAX, 1);
    // Blocks below this come from the arena and are reused; above, from pages of their own.
    ::mallopt(M_MMAP_THRESHOLD, kKept);
    // Free memory at the arena's end beyond this goes back to the system.
    ::mallopt(M_TRIM_THRESHOLD, kKept);
  });
#endif
}

void give_back_free_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace kestrune::system
