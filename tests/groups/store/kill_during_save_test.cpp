// Killing the program while it saves, hundreds of times: the file always parses and holds one
// whole state, never a mix or a part. (A writer that cuts the file to length 0 and writes in
// place fails this for most kills.)
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "groups/store/atomic_file_write.hpp"
#include "groups/store/store_file_reader.hpp"
#include "temporary_folder.hpp"

extern char** environ;

namespace kestrune::store {
namespace {

// Empty when the file holds one whole state of the save loop; otherwise what is wrong.
std::string check_whole_state(const std::filesystem::path& path) {
  auto entries = read_store_file(path);
  if (!entries) return entries.error();
  if (entries->size() != 1 || !entries->contains("inventory-data")) return "not the loop's one entry";
  const Json& state = entries->at("inventory-data");
  if (!state.contains("nextNumber") || !state["nextNumber"].is_number_integer()) return "no nextNumber";
  const long n = state["nextNumber"].get<long>();
  const Json& items = state["items"];
  if (!items.is_array() || static_cast<long>(items.size()) != 1 + n % 300) return "the wrong number of items";
  for (const Json& item : items) {
    if (item.size() != 12 || item.value("name", "") != "state " + std::to_string(n))
      return "an item of another state";
  }
  return "";
}

std::size_t temporaries_beside(const std::filesystem::path& path) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
    count += is_temporary_for(entry.path().filename().native(), path.filename().native());
  return count;
}

TEST(KillDuringSave, TheFileAlwaysHoldsOneWholeState) {
  TemporaryFolder folder;
  const auto path = folder.path() / "inventory.json";
  std::mt19937 random(20240610);
  std::uniform_int_distribution<int> wait(0, 40000);  // microseconds before the kill
  int kills = 0;
  int checked = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string program = STORE_SAVE_LOOP;
    std::string argument = path.native();
    char* argv[] = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
    // The loop says when its first save is done; the kill then lands somewhere in the saves
    // after it, whatever the machine's speed.
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, said[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, said[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(said[1]);
    ASSERT_EQ(spawned, 0);
    char first = 0;
    const bool firstSaved = ::read(said[0], &first, 1) == 1;
    ::close(said[0]);
    if (!firstSaved) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      FAIL() << "the save loop ended before its first save in round " << round;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop ended by itself in round " << round << " with status "
                                     << WEXITSTATUS(status);
    ++kills;
    // Each start of the loop removes what the kill before it left; a kill leaves at most one.
    EXPECT_LE(temporaries_beside(path), 1u) << "round " << round;
    ++checked;
    const std::string problem = check_whole_state(path);
    ASSERT_EQ(problem, "") << "round " << round << ":\n" << file_text(path).substr(0, 400);
  }
  EXPECT_EQ(kills, 300);
  EXPECT_EQ(checked, 300);
  remove_leftover_temporaries(path);
  EXPECT_EQ(temporaries_beside(path), 0u);
}

}  // namespace
}  // namespace kestrune::store
