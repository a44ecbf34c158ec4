// tests/common/string_routines_test.cpp: character search in strings and the bounded texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/string_routines.h"

namespace lettrium::common {
namespace {

struct PosCase {
  const char* s;
  char c;
  std::size_t n, from, to, expected;
};

TEST(StringRoutines, PosNthCharInRangeFindsLettersInEitherCase) {
  // Positions count from 1 in the whole string, not from the start of the range, and 0 means not
  // found. In "Hello Eve" the letter stands at 2, 7 and 9, so the first one from position 3 on is
  // 7.
  constexpr PosCase kCases[] = {
      {"Hello Eve", 'e', 2, 1, 9, 7},    // the capital E counts
      {"Hello Eve", 'e', 3, 1, 9, 9},
      {"Hello Eve", 'e', 4, 1, 9, 0},    // fewer occurrences than n
      {"Hello Eve", 'E', 1, 0, 9, 2},    // from 0 counts as 1
      {"Hello Eve", 'e', 1, 3, 200, 7},  // to past the end counts as the length
      {"Hello Eve", 'e', 1, 10, 20, 0},  // from past the end
      {"Hello Eve", 'e', 0, 1, 9, 0},
      {"", 'e', 1, 1, 9, 0},
      {"a\x84\x8E", '\x84', 1, 1, 3, 2},  // code-page letters only match themselves
      {"a\x84\x8E", '\x8E', 1, 1, 3, 3},
      {"@`", '@', 1, 1, 2, 1},            // not a letter: bit 20h is not ignored
      {"@`", '`', 1, 1, 2, 2},
  };
  for (const PosCase& c : kCases)
    EXPECT_EQ(PosNthCharInRange(c.s, c.c, c.n, c.from, c.to), c.expected)
        << '"' << c.s << "\" " << c.c << " n=" << c.n << " " << c.from << ".." << c.to;
}

TEST(StringRoutines, CountingIsLimitedToTheRange) {
  // The string has seven blanks; those at 4, 5, 7, 8 and 10 lie in the range, and the two leading
  // ones do not.
  EXPECT_EQ(CountCharInRange("  a  b  c ", ' ', 3, 100), 5u);  // positions 3..10 only
  EXPECT_EQ(CountCharInRange("abc", 'a', 4, 9), 0u);
  EXPECT_EQ(CountChar("aAbBa", 'A'), 3u);
  EXPECT_EQ(CountChar("", 'a'), 0u);
}

TEST(StringRoutines, ReplaceCharNoCaseReplacesTheFirstCountFromStart) {
  ShortString s("aAa");
  ReplaceCharNoCase(s, 'a', 'x', 1, 2);
  EXPECT_EQ(s.View(), "xxa");
  s = "aAa";
  // The last two arguments are the start position and the largest number of replacements: from 2,
  // the two letters left are replaced although 10 are allowed.
  ReplaceCharNoCase(s, 'a', 'x', 2, 10);
  EXPECT_EQ(s.View(), "axx");
  s = "aAa";
  // A start past the end and a count of 0 both leave the text alone, so one check after the two
  // calls covers them.
  ReplaceCharNoCase(s, 'a', 'x', 4, 10);
  ReplaceCharNoCase(s, 'a', 'x', 1, 0);
  EXPECT_EQ(s.View(), "aAa");
}

TEST(StringRoutines, NulTextsConvertAndCut) {
  const std::string long300(300, 'k');
  // A ShortString holds at most 255 characters; the rest of the 300 is dropped.
  EXPECT_EQ(PCharToStr(long300.c_str()).Length(), 255u);
  EXPECT_EQ(PCharToStrMax("abcdef", 3).View(), "abc");
  EXPECT_EQ(PCharToStrMax("ab", 30).View(), "ab");

  char out[16];
  // Offsets into these texts count from 0, unlike the string positions above: offset 2 is the 'c'.
  PCharSubstr("abcdef", 2, 3, out);
  EXPECT_STREQ(out, "cde");
  PCharSubstr("abcdef", 4, 10, out);
  EXPECT_STREQ(out, "ef");
  PCharSubstr("abcdef", 6, 2, out);
  EXPECT_STREQ(out, "");

  char t[16] = "0123456789";
  PCharDelete(t, 3, 100);
  EXPECT_STREQ(t, "012");
  char u[16] = "0123456789";
  PCharDelete(u, 2, 3);
  EXPECT_STREQ(u, "0156789");
  // The text is now 7 characters long, so offset 7 is its terminator and nothing is deleted.
  PCharDelete(u, 7, 1);
  EXPECT_STREQ(u, "0156789");
}

TEST(StringRoutines, BuiltTextsStopAt2048Characters) {
  char buf[kPCharBufferSize];
  FillPChar('x', 2000, buf);
  // Source and destination are the same buffer. Of the 100 new characters 48 fit, as 2000 + 48 =
  // 2048, and the checks on either side of index 2000 show that the old text was kept.
  ConcatPCharStr(buf, ShortString(std::string(100, 'y')), buf);  // appending in place
  EXPECT_EQ(std::strlen(buf), 2048u);
  EXPECT_EQ(buf[1999], 'x');
  EXPECT_EQ(buf[2000], 'y');
  FillPChar('z', 5000, buf);
  EXPECT_EQ(std::strlen(buf), 2048u);
  FillPChar('z', 0, buf);
  EXPECT_STREQ(buf, "");
  char other[kPCharBufferSize];
  ConcatPCharStr("ab", "cd", other);
  EXPECT_STREQ(other, "abcd");
}

}  // namespace
}  // namespace lettrium::common
