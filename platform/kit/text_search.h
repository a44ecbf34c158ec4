// platform/kit/text_search.h: the kit's country-aware upper-casing and buffer searches.
//
// A buffer is any run of bytes (NULs included). Searches give the offset (from 0) of the
// first match, or kNotFound. The NoCase forms compare both sides upper-cased with the
// country table (CP437 letters included). The Skip forms use a skip table built once for
// the pattern (Boyer-Moore-Horspool): the same results, faster over long buffers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lettrium::kit {

inline constexpr std::int32_t kNotFound = -1;

// The upper-case form of a CP437 character and of a string (country table).
char UpcaseChar(char c);
std::string StUpcase(std::string_view s);

std::int32_t KitSearchBuf(std::string_view buffer, std::string_view pattern);
std::int32_t KitSearchBufNoCase(std::string_view buffer, std::string_view pattern);

// How far the search may move on for each byte under the pattern's last position.
struct SkipTable {
  std::array<std::uint32_t, 256> skip{};
  std::string pattern;   // as given, or upper-cased for the NoCase search
  bool noCase = false;
};
SkipTable BuildSkipTable(std::string_view pattern, bool noCase);
std::int32_t KitSearchBufSkip(std::string_view buffer, const SkipTable& table);
std::int32_t KitSearchBufSkipNoCase(std::string_view buffer, const SkipTable& table);

}  // namespace lettrium::kit
