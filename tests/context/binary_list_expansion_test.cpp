// The size a binary property list would take with every shared object copied, counted before
// the list is read.
#include "context/binary_list_expansion.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "context/hand_written_binary_list.hpp"

namespace kestrune {
namespace {

using namespace hand_written;

constexpr std::uint64_t kBound = 64 << 10;

TEST(BinaryListExpansion, CountsEveryReferenceAndRefusesWhatIsNoList) {
  struct Case {
    const char* name;
    std::string list;
    std::optional<std::uint64_t> expected;  // nullopt: not a well-formed list
  };
  const std::string plain = binary_list({dictionary({{1, 2}}), text("key"), text("value")});
  std::string pastItsTable = plain;
  pastItsTable[pastItsTable.size() - 1] = static_cast<char>(0x7f);
  const Case cases[] = {
      // The dictionary, "key" and "value", each one plus its bytes.
      {"a list that shares nothing", plain, 1 + 4 + 6},
      {"a text reached twice counts twice",
       binary_list({dictionary({{1, 2}, {3, 2}}), text("a"), text("xyz"), text("b")}), 1 + 2 + 4 + 2 + 4},
      // Each array counted once and kept: the walk ends at once however deep the doubling goes.
      {"arrays that each hold the next twice, 60 deep", doubling_list({}, 60), kBound + 1},
      {"exactly the bound", binary_list({array({1}), text(std::string(kBound - 2, 'x'))}), kBound},
      {"one past the bound", binary_list({array({1}), text(std::string(kBound - 1, 'x'))}), kBound + 1},
      {"an array that holds itself", binary_list({array({1}), array({1})}), std::nullopt},
      {"a reference past the last object", binary_list({array({1, 2}), array({})}), std::nullopt},
      {"an offset table past the trailer", pastItsTable, std::nullopt},
      {"an array whose count runs past the objects", binary_list({ListObject{head(0xa, 200), {}}}),
       std::nullopt},
      {"an XML list", "<plist version=\"1.0\"><dict/></plist>", std::nullopt},
      {"the header alone", "bplist00", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(binary_list_expansion(c.list, kBound), c.expected);
  }
}

}  // namespace
}  // namespace kestrune
