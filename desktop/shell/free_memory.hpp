#pragma once
// How the shell's memory is kept and given back. Calls carry texts of megabytes (a whole
// inventory, its file form, the file's text) that live for one call and are made again by the
// next, on whichever worker takes it. Fresh pages are dear (each is faulted in and zeroed), so
// freed memory is kept in one place for the next call to reuse; after a call much larger than
// that, its memory goes back to the system at once.
#include <cstddef>

namespace wickmere {

// A call body from this size on is large: once it is done with, its memory is given back.
inline constexpr std::size_t kLargeCallBody = 4u << 20;

// Lets every thread share one pool of freed memory and keeps blocks of up to 32 MiB in it,
// with up to 32 MiB free at its end, instead of giving each worker a pool of its own and each
// large text pages of its own. Once per process, before the workers start; later calls do
// nothing.
void keep_freed_memory_for_reuse();

// Returns the free pages of every arena to the system (the allocator keeps them otherwise).
void give_back_free_memory();

}  // namespace wickmere
