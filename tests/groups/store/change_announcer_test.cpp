// The change event's payload: its members in the order listeners are promised.
#include <gtest/gtest.h>

#include "groups/store/change_announcer.hpp"
#include "groups/store/store_file_writer.hpp"

namespace kestrune::store {
namespace {

TEST(ChangeAnnouncer, ThePayloadNamesPathStoreKeyValueAndWhetherItExistsInThatOrder) {
  // The input lists "b" before "a", but the payload below has "a" first: the value's members come
  // out in key order. The escaped quote inside stays escaped.
  const SharedValue value = stored_value(Json::parse(R"({"b": [1, 2.5], "a": "x\"y"})"));
  EXPECT_EQ(change_payload({"/data/inventory.json", 3, "inventory-data", value}),
            R"({"path":"/data/inventory.json","resourceId":3,"key":"inventory-data",)"
            R"("value":{"a":"x\"y","b":[1,2.5]},"exists":true})");
  // The invalid byte 0xFF in the path becomes U+FFFD, bytes EF BF BD, in the JSON. A missing
  // resource id gives null, and a null value gives "exists":false.
  EXPECT_EQ(change_payload({"/data/\xff.json", std::nullopt, "gone", nullptr}),
            "{\"path\":\"/data/"
            "\xef\xbf\xbd.json\",\"resourceId\":null,\"key\":\"gone\",\"value\":null,\"exists\":false}");
}

}  // namespace
}  // namespace kestrune::store
