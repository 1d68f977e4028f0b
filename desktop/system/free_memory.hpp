#pragma once
// Giving freed memory back to the system. The allocator keeps what a thread freed in that
// thread's own arena for its next allocations; after a call of many megabytes that is a large
// amount held by each worker that ever took one, for the rest of the run.
namespace kestrune::system {

// Returns the free pages of every arena to the system, where the allocator can; else nothing.
void give_back_free_memory();

}  // namespace kestrune::system
