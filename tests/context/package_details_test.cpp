/*
 * Checks that make_package_details succeeds, printing its error otherwise, and that each identity
 * field equals its fixed value, with the version also rendered as the text 1.0.1.
 */
#include <gtest/gtest.h>

#include "context/package_details.hpp"

TEST(PackageDetails, CarriesTheCompiledInIdentity) {
  const auto details = kestrune::make_package_details();
  ASSERT_TRUE(details.has_value()) << details.error();
  EXPECT_EQ(details->displayName, "Kestrune");
  EXPECT_EQ(details->packageVersion, (kestrune::SemanticVersion{1, 0, 1, "", ""}));
  EXPECT_EQ(details->packageVersion.to_string(), "1.0.1");
  EXPECT_EQ(details->packageAuthors, "");
  EXPECT_EQ(details->packageDescription, "Inventory tracker for eBay and Facebook Marketplace reselling");
  EXPECT_EQ(details->packageName, "kestrune");
}
