// tests/platform/zip/mask_list_test.cpp: masks compared with names in DOS 8.3 form.
#include "platform/zip/mask_list.h"

#include <gtest/gtest.h>

namespace lettrium::zip {
namespace {

struct MaskCase {
  const char* mask;
  const char* name;
  bool matches;
};
constexpr MaskCase kMasks[] = {
    {"CONTROL.DAT", "CONTROL.DAT", true},
    {"control.dat", "CONTROL.DAT", true},     // without regard to case
    {"CONTROL.DAT", "CONTROL.DA", false},
    {"*.NDX", "000.NDX", true},
    {"*.NDX", "100.ndx", true},
    {"*.NDX", "000.NDY", false},
    {"*.*", "README", true},
    {"*", "README", true},
    {"*", "README.TXT", false},               // "*" alone: no extension, as on DOS
    {"???.NDX", "12.NDX", true},              // '?' also matches the blank padding
    {"???.NDX", "1234.NDX", false},
    {"M*S.DAT", "MESSAGES.DAT", true},        // after '*' the rest of the part is ignored
    {"MESSAGES.DAT", "MESSAGES.DATA", true},  // compared in 8.3 form
    {"LONGNAME1.TXT", "LONGNAME2.TXT", true},
};

TEST(MaskList, MatchesAsDosDoes) {
  for (const MaskCase& c : kMasks) {
    MaskList masks;
    ASSERT_EQ(masks.Add(c.mask), ZipStatus::kOk);
    EXPECT_EQ(masks.Matches(c.name), c.matches) << c.mask << " vs " << c.name;
  }
}

TEST(MaskList, AnyMaskOfTheListSelects) {
  MaskList masks;
  EXPECT_FALSE(masks.Matches("CONTROL.DAT"));
  ASSERT_EQ(masks.Add("CONTROL.DAT"), ZipStatus::kOk);
  ASSERT_EQ(masks.Add("*.NDX"), ZipStatus::kOk);
  EXPECT_TRUE(masks.Matches("CONTROL.DAT"));
  EXPECT_TRUE(masks.Matches("012.NDX"));
  EXPECT_FALSE(masks.Matches("MESSAGES.DAT"));
}

}  // namespace
}  // namespace lettrium::zip
