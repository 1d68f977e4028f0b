#pragma once
// The name the operating system keeps for a thread, which tools such as ps and debuggers show.
#include <string>
#include <string_view>

namespace kestrune::system {

// Names the calling thread; the system keeps only as much of the name as it has room for.
void set_system_thread_name(std::string_view name);
// The calling thread's name as the system keeps it; empty when it has none.
std::string system_thread_name();

}  // namespace kestrune::system
