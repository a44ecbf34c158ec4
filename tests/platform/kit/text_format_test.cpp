// Tests of the kit's path, padding and number-picture routines.
#include "platform/kit/text_format.h"

#include <gtest/gtest.h>

namespace lettrium::kit {
namespace {

TEST(FormNumber, PlacesDigitsSeparatorsAndSign) {
  struct Case { const char* picture; std::int64_t value; const char* want; };
  const Case cases[] = {
      {"###,###,###,###", 1234567, "      1,234,567"},
      {"###,###,###,###", 0, "              0"},
      {"###,###,###,###", 999, "            999"},
      {"###,###,###,###", 1000, "          1,000"},
      {"#####", -42, "  -42"},
      {"###", 12345, "***"},                 // too many digits
      {"Size: ####", 7, "Size:    7"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormNumber(c.picture, c.value), c.want) << c.picture << " " << c.value;
}

TEST(TextFormat, FileNamePartAndPadding) {
  EXPECT_EQ(JustFilename("C:\\MAIL\\BASE.DAT"), "BASE.DAT");
  EXPECT_EQ(JustFilename("A:X.QWK"), "X.QWK");
  EXPECT_EQ(JustFilename("PLAIN"), "PLAIN");
  EXPECT_EQ(LeftPad("BASE.DAT", 12), "    BASE.DAT");
  EXPECT_EQ(LeftPad("LONGER THAN", 4), "LONGER THAN");
}

}  // namespace
}  // namespace lettrium::kit
