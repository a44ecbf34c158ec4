// platform/kit/text_search.cpp: upper-casing and searching byte buffers.
#include "platform/kit/text_search.h"

#include <algorithm>

#include "platform/rtl/country.h"

namespace lettrium::kit {
namespace {

// Serves both skip searches. The case rule comes from the argument and not from the table's own
// flag, so a table must be built with the same noCase as the search it is passed to.
std::int32_t Horspool(std::string_view buffer, const SkipTable& t, bool noCase) {
  const std::size_t m = t.pattern.size(), n = buffer.size();
  if (m == 0) return 0;
  if (m > n) return kNotFound;
  auto at = [&](std::size_t i) {
    const char c = buffer[i];
    return noCase ? UpcaseChar(c) : c;
  };
  std::size_t pos = 0;
  while (pos + m <= n) {
    // Compares from the pattern's last byte backwards; k reaches 0 only when every byte matched.
    std::size_t k = m;
    while (k > 0 && at(pos + k - 1) == t.pattern[k - 1]) --k;
    if (k == 0) return static_cast<std::int32_t>(pos);
    // The byte under the pattern's last position decides the move, whichever byte failed. For
    // "ABCAB" in "XXABCAB" that byte is first the C, whose skip of 2 brings the pattern straight
    // onto the match at offset 2.
    pos += t.skip[static_cast<unsigned char>(at(pos + m - 1))];
  }
  return kNotFound;
}

}  // namespace

char UpcaseChar(char c) { return rtl::UpCase(c); }

std::string StUpcase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpcaseChar(c);
  return out;
}

std::int32_t KitSearchBuf(std::string_view buffer, std::string_view pattern) {
  const std::size_t p = buffer.find(pattern);
  return p == std::string_view::npos ? kNotFound : static_cast<std::int32_t>(p);
}

std::int32_t KitSearchBufNoCase(std::string_view buffer, std::string_view pattern) {
  // The pattern is upper-cased once here, so the comparison below converts only the buffer's side.
  const std::string up = StUpcase(pattern);
  const auto it = std::search(buffer.begin(), buffer.end(), up.begin(), up.end(),
                              [](char a, char b) { return UpcaseChar(a) == b; });
  // An empty pattern is found at offset 0 even in an empty buffer, where the begin and end
  // iterators are equal; hence the second test.
  return it == buffer.end() && !up.empty() ? kNotFound : static_cast<std::int32_t>(it - buffer.begin());
}

SkipTable BuildSkipTable(std::string_view pattern, bool noCase) {
  SkipTable t;
  t.noCase = noCase;
  t.pattern = noCase ? StUpcase(pattern) : std::string(pattern);
  const std::size_t m = t.pattern.size();
  // A byte that is not in the pattern lets the search move on by the whole pattern length.
  t.skip.fill(static_cast<std::uint32_t>(std::max<std::size_t>(m, 1)));
  // The last byte is left out, since its distance would be 0 and the search would stop advancing.
  // Later positions overwrite earlier ones, so the shortest move wins: in "ABCAB" the A goes from
  // 4 to 1, and B keeps the 3 of its first place.
  for (std::size_t i = 0; i + 1 < m; ++i) {
    const auto b = static_cast<unsigned char>(t.pattern[i]);
    t.skip[b] = static_cast<std::uint32_t>(m - 1 - i);
    // A pattern letter is met in either case in the buffer.
    if (noCase) {
      for (int c = 0; c < 256; ++c)
        if (static_cast<unsigned char>(UpcaseChar(static_cast<char>(c))) == b) t.skip[c] = static_cast<std::uint32_t>(m - 1 - i);
    }
  }
  return t;
}

std::int32_t KitSearchBufSkip(std::string_view buffer, const SkipTable& table) { return Horspool(buffer, table, false); }
std::int32_t KitSearchBufSkipNoCase(std::string_view buffer, const SkipTable& table) {
  return Horspool(buffer, table, true);
}

}  // namespace lettrium::kit
