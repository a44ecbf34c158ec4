// Tests of the kit's buffer searches and upper-casing.
#include "platform/kit/text_search.h"

#include <gtest/gtest.h>

#include <random>

namespace lettrium::kit {
namespace {

using namespace std::string_view_literals;

// Results are 0-based offsets, and all four searches must agree on them. The sv suffix keeps the
// NULs inside the literals: "\0ef" is found at 5, past the NUL at 2 that c follows. An empty
// pattern matches at 0.
TEST(BufferSearch, FindsTheFirstMatchWithAndWithoutCase) {
  struct Case { std::string_view buffer, pattern; std::int32_t exact, noCase; };
  const Case cases[] = {
      {"Hello World"sv, "World"sv, 6, 6},
      {"Hello World"sv, "world"sv, kNotFound, 6},
      {"caf\x82 CAF\x90"sv, "CAF\x90"sv, 5, 0},        // é and É through the country table
      {"ab\0cd\0ef"sv, "\0ef"sv, 5, 5},               // NULs are ordinary bytes
      {"short"sv, "longer pattern"sv, kNotFound, kNotFound},
      {"aaaab"sv, "aab"sv, 2, 2},
      {"xyz"sv, ""sv, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KitSearchBuf(c.buffer, c.pattern), c.exact) << c.pattern;
    EXPECT_EQ(KitSearchBufNoCase(c.buffer, c.pattern), c.noCase) << c.pattern;
    // The flag given to BuildSkipTable has to fit the search that uses the table: false for the
    // exact one, true for the one that ignores case.
    EXPECT_EQ(KitSearchBufSkip(c.buffer, BuildSkipTable(c.pattern, false)), c.exact) << c.pattern;
    EXPECT_EQ(KitSearchBufSkipNoCase(c.buffer, BuildSkipTable(c.pattern, true)), c.noCase) << c.pattern;
  }
}

TEST(BufferSearch, SkipSearchAgreesWithThePlainOneOnRandomText) {
  std::mt19937 rng(20261231);
  std::uniform_int_distribution<int> letter(0, 5);
  // So few letters, in both cases, make partial matches frequent, which is where a wrong skip
  // would jump over a match. Patterns run from 1 to 7 characters, and the fixed seed makes a
  // failing round repeatable.
  const char alphabet[] = {'a', 'B', 'b', 'A', ' ', '\x82'};
  for (int round = 0; round < 300; ++round) {
    std::string buffer(200, ' '), pattern(1 + round % 7, ' ');
    for (char& c : buffer) c = alphabet[letter(rng)];
    for (char& c : pattern) c = alphabet[letter(rng)];
    ASSERT_EQ(KitSearchBufSkip(buffer, BuildSkipTable(pattern, false)), KitSearchBuf(buffer, pattern)) << round;
    ASSERT_EQ(KitSearchBufSkipNoCase(buffer, BuildSkipTable(pattern, true)), KitSearchBufNoCase(buffer, pattern))
        << round;
  }
}

// The bytes above 0x7F are accented letters of the code page, which an ASCII-only conversion would
// leave unchanged.
TEST(Upcase, UsesTheCountryTable) {
  EXPECT_EQ(StUpcase("abc \x82\x81\x84 xyz"), "ABC \x90\x9A\x8E XYZ");
}

}  // namespace
}  // namespace lettrium::kit
