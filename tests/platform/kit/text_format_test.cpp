// Tests of the kit's path, padding and number-picture routines.
#include "platform/kit/text_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace lettrium::kit {
namespace {

// The result is as long as its picture. Digits fill the # places from the right, unused places
// turn blank, and a comma appears only when a digit stands left of it: 999 has none, 1000 has one.
// The minus sign sits right before the first digit, and other text in the picture stays.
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

TEST(WithThousands, GroupsEveryThreeDigitsFromTheRight) {
  struct Case { std::int64_t value; const char* want; };
  const Case cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {-1000, "-1,000"}, {1234567, "1,234,567"}, {-12, "-12"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithThousands(c.value), c.want) << c.value;
}

TEST(TextFormat, TrimmingKeepsWhatIsInside) {
  EXPECT_EQ(Trim("  A B  "), "A B");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\tA\r\n"), "\tA\r\n");   // only blanks
  // The length is given because the text starts with a NUL. The literal is split since \x01B would
  // read as one escape.
  EXPECT_EQ(TrimBlanksAndControls(std::string_view("\0\t A\x01" "B \r\n\x1A", 10)), "A\x01" "B");
  // These bytes are negative where char is signed, so a signed comparison with the blank would
  // trim them.
  EXPECT_EQ(TrimBlanksAndControls("\x80" "A\xFF"), "\x80" "A\xFF");   // letters of the code page stay
}

TEST(TextFormat, FileNamePartAndPadding) {
  EXPECT_EQ(JustFilename("C:\\MAIL\\BASE.DAT"), "BASE.DAT");
  EXPECT_EQ(JustFilename("/home/me/BASE.DAT"), "BASE.DAT");   // "/" separates as "\\" does
  EXPECT_EQ(JustFilename("A:X.QWK"), "X.QWK");
  EXPECT_EQ(JustFilename("PLAIN"), "PLAIN");
  EXPECT_EQ(LeftPad("BASE.DAT", 12), "    BASE.DAT");
  EXPECT_EQ(LeftPad("LONGER THAN", 4), "LONGER THAN");
}

}  // namespace
}  // namespace lettrium::kit
