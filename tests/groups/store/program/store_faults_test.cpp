// Faults with the real program: killed while its page saves, and a disk that is full.
#include <signal.h>
#include <sys/mount.h>

#include <cstring>

#include "groups/store/atomic_file_write.hpp"
#include "groups/store/store_file_reader.hpp"
#include "store_program.hpp"

namespace kestrune::e2e {
namespace {

std::size_t temporaries_beside(const std::filesystem::path& path) {
  std::size_t count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(path.parent_path(), error), end; !error && entry != end;
       entry.increment(error)) {
    count += store::is_temporary_for(entry->path().filename().native(), path.filename().native());
  }
  return count;
}

// The page saves one whole state after another as fast as it can: state n holds 1 + n % 50
// items, each named after n, and nextNumber n.
constexpr std::string_view kSaveLoop = R"(
  window.__saves = 0;
  (async () => {
    for (let n = 1; ; n++) {
      const items = [];
      for (let j = 0; j <= n % 50; j++) {
        items.push({id: 'i' + j, number: 'ITM-' + j, name: 'state ' + n, cost: 12.5, askPrice: 25,
                    platform: 'eBay', status: 'instock', soldPrice: 0, shipCharged: 0, shipCost: 0,
                    fees: 0, added: '2024-06-10'});
      }
      await shellStore.set(KEY, {items, nextNumber: n});
      await shellStore.save();
      window.__saves = n;
    }
  })();
  return true;)";

TEST(StoreFaults, KilledWhileThePageSavesTheFileAlwaysHoldsOneWholeState) {
  TestHome home;
  const auto path = inventory_file(home.path());
  for (int round = 0; round < 8; ++round) {
    AppProcess app(kHost, {}, {}, home.path());
    ASSERT_TRUE(page_ready(app)) << app.stderr_text();
    // The run before this one was killed mid-write as likely as not; opening the store has
    // removed what it left.
    EXPECT_EQ(temporaries_beside(path), 0u) << "round " << round;
    app.run(std::string(kSaveLoop));
    ASSERT_TRUE(page_reaches(app, "window.__saves >= " + std::to_string(20 + round * 7)));
    ::kill(app.pid(), SIGKILL);
    ASSERT_EQ(app.wait_exit(std::chrono::seconds(20)), 128 + SIGKILL);

    auto entries = store::read_store_file(path);
    ASSERT_TRUE(entries.has_value()) << "round " << round << ": " << entries.error();
    const nlohmann::json& state = entries->at("inventory-data");
    const long n = state.at("nextNumber").get<long>();
    ASSERT_EQ(static_cast<long>(state.at("items").size()), 1 + n % 50) << "round " << round;
    for (const auto& item : state.at("items")) ASSERT_EQ(item.at("name"), "state " + std::to_string(n));
  }
}

// A small file system of its own under the program's data folder, where the test may mount one.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    m_share = m_home.path() / ".local" / "share";
    std::filesystem::create_directories(m_share);
    if (::mount("tmpfs", m_share.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
    }
    m_mounted = true;
  }
  void TearDown() override {
    if (m_mounted) ::umount2(m_share.c_str(), MNT_DETACH);
  }
  TestHome m_home;
  std::filesystem::path m_share;
  bool m_mounted = false;
};

TEST_F(FullDisk, ASaveThatDoesNotFitLeavesTheFileWholeAndThePageSaysSo) {
  const auto path = inventory_file(m_home.path());
  AppProcess app(kHost, {}, {}, m_home.path());
  ASSERT_TRUE(page_ready(app)) << app.stderr_text();
  app.run("document.getElementById('fName').value = 'Saved before'; await addItem(); return true;");
  const std::string before = read_file(path);
  ASSERT_NE(before.find("Saved before"), std::string::npos);

  // Fill the disk to the last block.
  {
    std::ofstream filler(m_share / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  std::ofstream(m_share / "filler-tail", std::ios::binary) << std::string(4095, 'x');

  auto toast = app.run(
      "document.getElementById('fName').value = 'Not room for this'; await addItem(); "
      "return document.getElementById('toast').textContent;");
  EXPECT_EQ(toast, (nlohmann::json{{"value", "Could not save — try again"}}));
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(temporaries_beside(path), 0u);

  // The save at the end of the run fails the same way and leaves the file as it was too.
  const std::string window = focused_window();
  keys(window, "ctrl+q");
  ASSERT_EQ(app.wait_exit(std::chrono::seconds(20)), 0) << app.stderr_text();
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(temporaries_beside(path), 0u);
}

}  // namespace
}  // namespace kestrune::e2e
