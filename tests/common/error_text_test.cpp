// tests/common/error_text_test.cpp: the texts of the codes that can end the program.
#include <gtest/gtest.h>

#include "common/error_text.h"

namespace lettrium::common {
namespace {

// The ends of each group of the stated table, and texts whose capitals set them apart.
TEST(ErrorText, TheEndsOfEveryGroupHaveTheirTextsToTheLetter) {
  struct Case {
    std::int16_t code;
    std::string_view text;
  };
  constexpr Case kSample[] = {
      {1, "Invalid DOS Function Number"}, {3, "Path not found "}, {21, "Drive Not Ready"},
      {50, "Unsupported Network Request"}, {72, "Print or Disk File Paused"}, {36, "Sharing Buffer Exceeded"},
      {80, "File Already Exists"}, {98, "Disk Full"}, {100, "Disk read error"},
      {106, "Invalid numeric format"}, {150, "Disk is write_protected"}, {152, "Drive not ready"},
      {163, "Sharing Confilct"}, {200, "Division by zero"}, {390, "Serial Port TIMEOUT"},
      {399, "Serial Port NOT Responding"},
  };
  for (const Case& c : kSample) EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}

// Over every 16-bit code: 103 have a text of their own; only 2 to 6 and 207 end in a blank.
TEST(ErrorText, OneHundredAndThreeCodesHaveTextsAndFewEndInABlank) {
  int known = 0;
  for (int code = -32768; code <= 32767; ++code) {
    const std::string_view text = ErrorText(static_cast<std::int16_t>(code));
    if (text == "Unknown Error!") continue;
    ++known;
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_LE(text.size(), 255u) << code;
    const bool blank = text.back() == ' ';
    EXPECT_EQ(blank, (code >= 2 && code <= 6) || code == 207) << code;
  }
  EXPECT_EQ(known, 103);
}

TEST(ErrorText, SharedTextsTrailingBlanksAndTheDefault) {
  EXPECT_EQ(ErrorText(2), "File not found ");
  EXPECT_EQ(ErrorText(207), "Invalid floating point operation ");
  EXPECT_EQ(ErrorText(14), ErrorText(20));
  EXPECT_EQ(ErrorText(94), ErrorText(1008));
  EXPECT_NE(ErrorText(151), ErrorText(14));  // capitals differ
  for (std::int16_t code : {0, 37, 49, 73, 81, 91, 95, 99, 107, 149, 164, 208, 300, 391, 1007,
                            1009, -1, 32767})
    EXPECT_EQ(ErrorText(code), "Unknown Error!") << code;
}

}  // namespace
}  // namespace lettrium::common
