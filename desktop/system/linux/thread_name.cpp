#include "system/thread_name.hpp"

#include <pthread.h>

namespace kestrune::system {

// The kernel keeps 15 bytes of a thread's name and its terminating zero.
void set_system_thread_name(std::string_view name) {
  char kept[16] = {};
  name.copy(kept, sizeof(kept) - 1);
  pthread_setname_np(pthread_self(), kept);
}

std::string system_thread_name() {
  char kept[16] = {};
  if (pthread_getname_np(pthread_self(), kept, sizeof(kept)) != 0) return {};
  return kept;
}

}  // namespace kestrune::system
