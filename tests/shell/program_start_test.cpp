// The program and arguments a relaunch starts again: this very test program, as it was started.
#include "shell/program_start.hpp"

#include <gtest/gtest.h>

namespace wickmere {
namespace {

TEST(ProgramStart, IsThisProgramWithTheArgumentsAfterItsName) {
  const std::vector<std::string> argv = ::testing::internal::GetArgvs();
  ASSERT_GE(argv.size(), 2u) << "run it with at least one argument, as CTest does";
  const ProgramStart start = capture_program_start();
  EXPECT_TRUE(start.executable.is_absolute()) << start.executable;
  EXPECT_EQ(start.executable.filename(), std::filesystem::path(argv.front()).filename());
  EXPECT_EQ(start.arguments, std::vector<std::string>(argv.begin() + 1, argv.end()));
}

}  // namespace
}  // namespace wickmere
