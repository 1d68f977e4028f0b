#include "system/free_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestrune::system {

void give_back_free_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace kestrune::system
