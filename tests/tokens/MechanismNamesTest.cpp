// The mechanism-name table and the names of values outside it.
#include "tokens/gui/MechanismNames.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

using tokens::MechanismName;
using tokens::MechanismNameTable;

TEST(MechanismNames, TableInvariants) {
  const auto table = MechanismNameTable();
  // 155 standard mechanisms of PKCS#11 v2.01 with a name, and the vendor base.
  EXPECT_EQ(table.size(), 156u);
  std::set<std::string> names;
  const std::regex form("[A-Z0-9]+(_[A-Z0-9]+)*");
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string name = table[i].name;
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    EXPECT_NE(name.rfind("CKM_", 0), 0u) << name << " keeps its prefix";
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    if (i > 0) {
      EXPECT_LT(table[i - 1].type, table[i].type) << name << " out of order";
    }
    std::string shown;
    MechanismName(table[i].type, shown);
    EXPECT_EQ(shown, name);
  }
  EXPECT_EQ(table.front().type, CKM_RSA_PKCS_KEY_PAIR_GEN);
  EXPECT_EQ(table.back().type, CKM_VENDOR_DEFINED);
  EXPECT_STREQ(table.back().name, "VENDOR_DEFINED");
}

TEST(MechanismNames, ValuesOutsideTheTableShowTheirHexValue) {
  struct Case {
    CK_MECHANISM_TYPE value;
    const char* name;
  };
  const Case cases[] = {
      {0x1050, "CKM_    1050"},          // CKM_AES_KEY_GEN: newer than the table
      {0x255, "CKM_     255"},           // CKM_SHA256
      {0x1043, "CKM_    1043"},          // CKM_ECDSA_SHA224, next to ECDSA_SHA1
      {0x80000001, "CKM_80000001"},      // a vendor's own
      {0xABCDEF12345ULL, "CKM_ABCDEF12345"},  // CK_ULONG is 64 bits here: nothing cut
      {CK_UNAVAILABLE_INFORMATION, "CKM_FFFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    std::string name = "stale";
    MechanismName(c.value, name);
    EXPECT_EQ(name, c.name);
  }
}

}  // namespace
