#pragma once
// How the program's freed memory is kept and given back. Calls carry texts of megabytes (a whole
// inventory, its file form, the file's text) that live for one call and are made again by the
// next, on whichever worker takes it. Fresh pages are dear (each is faulted in and zeroed), so
// freed memory is kept in one pool for the next call to reuse; after a call much larger than
// that, its memory goes back to the system at once.
namespace kestrune::system {

// Lets every thread share one pool of freed memory and keeps blocks of up to 32 MiB in it, with
// up to 32 MiB free at its end, instead of giving each worker a pool of its own and each large
// text pages of its own. Once per process, before the workers start; later calls do nothing.
void keep_freed_memory_for_reuse();

// Returns the free pages of the pool to the system, where the allocator can; else nothing.
void give_back_free_memory();

}  // namespace kestrune::system
