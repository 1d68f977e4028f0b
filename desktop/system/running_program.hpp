#pragma once
// The program this process runs and the arguments it was started with, as the system records
// them.
#include <filesystem>
#include <string>
#include <vector>

namespace kestrune::system {

// The running program's file; empty when the system cannot tell.
std::filesystem::path running_program_path();
// The process's arguments, the program name first; empty when the system cannot tell.
std::vector<std::string> running_program_arguments();

}  // namespace kestrune::system
