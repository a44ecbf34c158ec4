// platform/rtl/country.h: the country's upper-case table for code page 437.
//
// Letters a-z map to A-Z; the code page's lower-case accented letters map to their capitals
// where the code page has one (for example 81h to 9Ah, 84h to 8Eh) and to the plain capital
// where it has none (83h to 'A'), as the country information of a US system gave them. The
// engine's key folding and the kit's upper-casing both use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lettrium::rtl {

std::uint8_t UpCase(std::uint8_t c);
inline char UpCase(char c) { return static_cast<char>(UpCase(static_cast<std::uint8_t>(c))); }
std::string UpCaseString(std::string_view s);

}  // namespace lettrium::rtl
