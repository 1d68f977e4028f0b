#pragma once
// Starting this program again, with the arguments it was started with, before this process
// ends.
#include <expected>
#include <string>

namespace wickmere {

std::expected<void, std::string> start_process_again();

}  // namespace wickmere
