// platform/rtl/country.cpp
#include "platform/rtl/country.h"

#include <array>

namespace lettrium::rtl {

namespace {

// Upper case of 80h..FFh; a zero entry means the character is its own upper case.
constexpr std::array<std::uint8_t, 128> kHighUpper = [] {
  std::array<std::uint8_t, 128> t{};
  auto set = [&t](int from, int to) { t[from - 0x80] = static_cast<std::uint8_t>(to); };
  set(0x81, 0x9A);  // u diaeresis
  set(0x82, 0x90);  // e acute
  set(0x83, 'A');   // a circumflex
  set(0x84, 0x8E);  // a diaeresis
  set(0x85, 'A');   // a grave
  set(0x86, 0x8F);  // a ring
  set(0x87, 0x80);  // c cedilla
  set(0x88, 'E');   // e circumflex
  set(0x89, 'E');   // e diaeresis
  set(0x8A, 'E');   // e grave
  set(0x8B, 'I');   // i diaeresis
  set(0x8C, 'I');   // i circumflex
  set(0x8D, 'I');   // i grave
  set(0x91, 0x92);  // ae
  set(0x93, 'O');   // o circumflex
  set(0x94, 0x99);  // o diaeresis
  set(0x95, 'O');   // o grave
  set(0x96, 'U');   // u circumflex
  set(0x97, 'U');   // u grave
  set(0x98, 'Y');   // y diaeresis
  set(0xA0, 'A');   // a acute
  set(0xA1, 'I');   // i acute
  set(0xA2, 'O');   // o acute
  set(0xA3, 'U');   // u acute
  set(0xA4, 0xA5);  // n tilde
  return t;
}();

}  // namespace

std::uint8_t UpCase(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
  if (c >= 0x80 && kHighUpper[c - 0x80] != 0) return kHighUpper[c - 0x80];
  return c;
}

std::string UpCaseString(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpCase(c);
  return r;
}

}  // namespace lettrium::rtl
