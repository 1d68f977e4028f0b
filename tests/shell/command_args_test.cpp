// The argument reader's resource ids: resolved to their typed resource in the calling window's
// table, with the invalid-id text coming after every argument of the wrong form, as the page
// has always been told.
#include "shell/command_args.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wickmere {
namespace {

// Two unrelated Resource kinds, so that an id held as Other can be asked for as Kept.
struct Kept : Resource {};
struct Other : Resource {};

TEST(CommandArgs, AResourceIdResolvesToItsTypedResourceAfterTheArgumentsOfTheWrongForm) {
  ResourceTable table;
  const ResourceId kept = table.add(std::make_shared<Kept>());
  const ResourceId other = table.add(std::make_shared<Other>());
  // No id was added after other, so this one is not in the table.
  const ResourceId unknown = other + 1000;
  const auto unknownText = "The resource id " + std::to_string(unknown) + " is invalid.";
  struct Case {
    const char* name;
    Json arguments;
    std::string error;  // empty: both arguments are read
  };
  // Reads go first, second, key. An argument of the wrong form or a missing key wins over an
  // invalid-id error even when it is read later. An id that is unknown, or held as another type,
  // yields the invalid-id text naming that id.
  const Case cases[] = {
      {"held", {{"first", kept}, {"second", kept}, {"key", "k"}}, ""},
      {"unknown id", {{"first", unknown}, {"second", kept}, {"key", "k"}}, unknownText},
      {"held as another type", {{"first", other}, {"second", kept}, {"key", "k"}},
       "The resource id " + std::to_string(other) + " is invalid."},
      {"the first unknown id is named", {{"first", kept}, {"second", unknown}, {"key", "k"}}, unknownText},
      {"a later missing argument comes first", {{"first", unknown}, {"second", kept}},
       "invalid args `key` for command `get`: command get missing required key key"},
      {"a later id of the wrong form comes first", {{"first", unknown}, {"second", "two"}, {"key", "k"}},
       "invalid args `second` for command `get`: expected an unsigned 32-bit number"},
      {"an id of the wrong form", {{"first", -1}, {"second", kept}, {"key", "k"}},
       "invalid args `first` for command `get`: expected an unsigned 32-bit number"},
      {"not an object", Json::array({kept}),
       "invalid args `first` for command `get`: the arguments are not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandCall call;
    call.command = "get";
    call.payload = c.arguments;
    // The ids resolve against this table as the calling window's resources.
    call.windowResources = &table;
    // All three reads are made before the reader is tested, so the test sees which single error
    // the reader keeps after all of them.
    Args a(call);
    auto first = a.resource<Kept>("first");
    auto second = a.resource<Kept>("second");
    auto key = a.text("key");
    if (c.error.empty()) {
      ASSERT_TRUE(a) << a.error().error();
      // A resolved id gives the same shared resource the table holds for it.
      EXPECT_EQ(*first, table.get(kept));
      EXPECT_EQ(*second, table.get(kept));
      EXPECT_EQ(*key, "k");
    } else {
      ASSERT_FALSE(a);
      EXPECT_EQ(a.error().error(), c.error);
    }
  }
}

}  // namespace
}  // namespace wickmere
