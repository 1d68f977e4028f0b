// A store's automatic save and its collection: when the file is read and written, and that a
// file which could not be read is never written over.
#include <gtest/gtest.h>

#include "groups/store/store_collection.hpp"
#include "groups/store/store_file_reader.hpp"
#include "groups/store/store_file_writer.hpp"
#include "shell/fake_timers.hpp"
#include "temporary_folder.hpp"

namespace kestrune::store {
namespace {

using namespace std::chrono_literals;

SharedValue v(const Json& value) { return stored_value(value); }
// What a store holds under the key, as JSON.
Json held(const SharedValue& value) { return value ? Json::parse(value->fileText) : Json(); }

class StoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<Store> open(AutoSaveDelay delay = 200ms) {
    auto store = collection.open(path, delay, timers);
    EXPECT_TRUE(store.has_value()) << store.error();
    return store.value_or(nullptr);
  }
  TemporaryFolder folder;
  std::filesystem::path path = folder.path() / "data" / "inventory.json";
  wickmere::testing::FakeTimers timers;
  StoreCollection collection;
};

TEST_F(StoreTest, ABurstOfSetsGivesOneWriteAfterTheFullDelayFromTheLast) {
  auto store = open();
  for (int i = 0; i < 5; ++i) {
    store->set("k", v(i));
    ASSERT_TRUE(store->changed().has_value());
    timers.advance(150ms);
  }
  EXPECT_EQ(timers.pending(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()))
      << "nothing is written, no folder made, before the delay";
  timers.advance(49ms);
  EXPECT_FALSE(std::filesystem::exists(path));
  timers.advance(1ms);
  EXPECT_EQ(file_text(path), "{\n  \"k\": 4\n}");
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(StoreTest, SaveCancelsThePendingTimer) {
  auto store = open();
  store->set("k", v("v"));
  ASSERT_TRUE(store->changed().has_value());
  ASSERT_TRUE(store->save().has_value());
  EXPECT_EQ(file_text(path), "{\n  \"k\": \"v\"\n}");
  EXPECT_EQ(timers.pending(), 0u);
  write_text(path, "changed by hand");
  timers.advance(1s);
  EXPECT_EQ(file_text(path), "changed by hand");
}

TEST_F(StoreTest, TheDelaySettingDecidesWhatASetWrites) {
  {
    auto never = open(std::nullopt);
    never->set("k", v(1));
    ASSERT_TRUE(never->changed().has_value());
    EXPECT_EQ(timers.pending(), 0u);
    timers.advance(1h);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  const auto other = folder.path() / "at-once.json";
  auto atOnce = collection.open(other, 0ms, timers);
  ASSERT_TRUE(atOnce.has_value());
  (*atOnce)->set("k", v(2));
  ASSERT_TRUE((*atOnce)->changed().has_value());
  EXPECT_EQ(file_text(other), "{\n  \"k\": 2\n}");
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(StoreTest, ATimerOfAStoreThatIsGoneWritesNothing) {
  {
    StoreCollection shortLived;
    auto store = shortLived.open(path, 200ms, timers);
    ASSERT_TRUE(store.has_value());
    (*store)->set("k", v(1));
    ASSERT_TRUE((*store)->changed().has_value());
  }
  timers.advance(1s);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(StoreTest, AMissingFileOpensAnEmptyStoreAndAFirstRunThatEndsWritesExactlyAnEmptyObject) {
  auto store = open();
  EXPECT_EQ(store->length(), 0u);
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
  collection.save_all();
  EXPECT_EQ(file_text(path), "{}");
}

TEST_F(StoreTest, OpeningThePathAgainFindsTheSameStoreWithoutReadingTheFile) {
  std::filesystem::create_directories(path.parent_path());
  write_text(path, R"({"k": "from the file"})");
  auto first = open(200ms);
  first->set("k", v("set since"));
  write_text(path, R"({"k": "changed on disk"})");
  auto second = open(0ms);
  EXPECT_EQ(second, first);
  EXPECT_EQ(held(second->get("k")), "set since");
  EXPECT_EQ(second->auto_save(), 200ms) << "the options of a later opening are not applied";
}

TEST_F(StoreTest, AFileThatCouldNotBeReadIsNeverWrittenOver) {
  std::filesystem::create_directories(path.parent_path());
  const std::string damaged = "{\n  \"inventory-data\": {\n    \"items\": [\n      {\"name\": \"half";
  write_text(path, damaged);
  auto refused = collection.open(path, 200ms, timers);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with(std::string(kUnreadFilePrefix) + path.native() + ": "))
      << refused.error();
  // Nothing was opened, so the save at the end of the run has nothing to write over it; a
  // second attempt reads the file again and is refused again.
  collection.save_all();
  EXPECT_FALSE(collection.open(path, 200ms, timers).has_value());
  EXPECT_EQ(file_text(path), damaged);
  EXPECT_TRUE(collection.stores().empty());
}

TEST_F(StoreTest, ALeftoverTemporaryIsRemovedWhenTheStoreIsOpened) {
  std::filesystem::create_directories(path.parent_path());
  write_text(path, R"({"k": 1})");
  const auto leftover = path.parent_path() / ".inventory.json.k1LLed00.tmp";
  write_text(leftover, R"({"k": 2, "half)");
  auto store = open();
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_EQ(held(store->get("k")), 1);
}

TEST_F(StoreTest, OnceTheRunEndsEveryOpenStoreIsWrittenAndLaterChangesAtOnce) {
  auto store = open();
  store->set("k", v("before the end"));
  ASSERT_TRUE(store->changed().has_value());
  const auto otherPath = folder.path() / "other.json";
  auto other = collection.open(otherPath, std::nullopt, timers);
  ASSERT_TRUE(other.has_value());
  (*other)->set("o", v(true));

  collection.save_all();
  EXPECT_EQ(timers.pending(), 0u) << "the pending timer is cancelled";
  EXPECT_EQ(file_text(path), "{\n  \"k\": \"before the end\"\n}");
  EXPECT_EQ(file_text(otherPath), "{\n  \"o\": true\n}");

  // A change that still arrives after the end is not left to a timer that will not run.
  store->set("k", v("after the end"));
  ASSERT_TRUE(store->changed().has_value());
  EXPECT_EQ(file_text(path), "{\n  \"k\": \"after the end\"\n}");
}

// No call waits for the timer's write or for the one at the end of the run, and both once
// failed without a word: each is told on standard error, with the file and the cause.
TEST_F(StoreTest, ASaveThatNoCallWaitsForSaysOnStandardErrorWhyItFailed) {
  auto store = open();
  // A file where the store's folder should be: no write can make the folder.
  write_text(path.parent_path(), "in the way");
  store->set("k", v(1));
  const auto failed = store->save();
  ASSERT_FALSE(failed.has_value());
  const std::string told =
      "kestrune: the store's file `" + path.native() + "` could not be saved: " + failed.error() + "\n";

  ASSERT_TRUE(store->changed().has_value());
  ::testing::internal::CaptureStderr();
  timers.advance(200ms);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), told) << "the automatic save's timer";
  ::testing::internal::CaptureStderr();
  collection.save_all();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), told) << "the end of the run";
  EXPECT_EQ(file_text(path.parent_path()), "in the way");
}

TEST_F(StoreTest, ReloadTakesTheFileAgainAndKeepsTheEntriesWhenItCannotBeRead) {
  auto store = open();
  store->set("k", v("memory"));
  ASSERT_TRUE(store->changed().has_value());
  EXPECT_FALSE(store->reload().has_value()) << "no file yet: reloading would lose what is in memory";
  EXPECT_EQ(held(store->get("k")), "memory");

  std::filesystem::create_directories(path.parent_path());
  write_text(path, R"({"k": "file", "n": 1})");
  ASSERT_TRUE(store->reload().has_value());
  EXPECT_EQ(store->keys(), (std::vector<std::string>{"k", "n"}));
  EXPECT_EQ(timers.pending(), 0u);

  write_text(path, "{");
  auto failed = store->reload();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with(kUnreadFilePrefix));
  EXPECT_EQ(store->length(), 2u);
}

}  // namespace
}  // namespace kestrune::store
