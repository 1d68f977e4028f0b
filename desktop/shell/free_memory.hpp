#pragma once
// Giving freed memory back to the system. The allocator keeps what a thread freed in that
// thread's own arena for its next allocations; after a call of many megabytes that is a large
// amount held by each worker that ever took one, for the rest of the run.
#include <cstddef>

namespace wickmere {

// A call body from this size on is large: once it is done with, its memory is given back.
inline constexpr std::size_t kLargeCallBody = 4u << 20;

// Returns the free pages of every arena to the system (the allocator keeps them otherwise).
void give_back_free_memory();

}  // namespace wickmere
