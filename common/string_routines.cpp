// common/string_routines.cpp
#include "common/string_routines.h"

#include <algorithm>
#include <cstring>

namespace lettrium::common {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Letters are compared with bit 20h set on both sides; anything else exactly.
bool Matches(char sought, char candidate) {
  if (IsAsciiLetter(sought)) return (sought | 0x20) == (candidate | 0x20);
  return sought == candidate;
}

// The range from..to of s as 1-based inclusive positions, clipped; first > last when empty.
struct Range { std::size_t first, last; };
Range Clip(const ShortString& s, std::size_t from, std::size_t to) {
  return {std::max<std::size_t>(from, 1), std::min(to, s.Length())};
}

}  // namespace

std::size_t PosNthCharInRange(const ShortString& s, char c, std::size_t n, std::size_t from,
                              std::size_t to) {
  if (n == 0 || s.Empty()) return 0;
  const Range r = Clip(s, from, to);
  std::size_t seen = 0;
  for (std::size_t pos = r.first; pos <= r.last; ++pos)
    if (Matches(c, s.Char(pos)) && ++seen == n) return pos;
  return 0;
}

std::size_t CountChar(const ShortString& s, char c) {
  return CountCharInRange(s, c, 1, s.Length());
}

std::size_t CountCharInRange(const ShortString& s, char c, std::size_t from, std::size_t to) {
  if (s.Empty()) return 0;
  const Range r = Clip(s, from, to);
  std::size_t count = 0;
  for (std::size_t pos = r.first; pos <= r.last; ++pos)
    if (Matches(c, s.Char(pos))) ++count;
  return count;
}

void ReplaceCharNoCase(ShortString& s, char c, char newChar, std::size_t start,
                       std::size_t count) {
  for (std::size_t pos = std::max<std::size_t>(start, 1); pos <= s.Length() && count > 0; ++pos) {
    if (Matches(c, s.Char(pos))) {
      s.SetChar(pos, newChar);
      --count;
    }
  }
}

ShortString PCharToStrMax(const char* text, std::size_t maximum) {
  if (!text) return {};
  return ShortString(std::string_view(text, strnlen(text, std::min<std::size_t>(maximum, 255))));
}

ShortString PCharToStr(const char* text) { return PCharToStrMax(text, 255); }

void PCharSubstr(const char* text, std::size_t start, std::size_t count, char* out) {
  const std::size_t len = std::strlen(text);
  const std::size_t take = start >= len ? 0 : std::min(count, len - start);
  std::memcpy(out, text + (start >= len ? len : start), take);
  out[take] = '\0';
}

void PCharDelete(char* text, std::size_t start, std::size_t count) {
  const std::size_t len = std::strlen(text);
  if (start >= len) return;
  if (count >= len - start) {
    text[start] = '\0';
    return;
  }
  std::memmove(text + start, text + start + count, len - start - count + 1);
}

void ConcatPCharStr(const char* text, const ShortString& s, char* out) {
  const std::size_t len = strnlen(text, kPCharMax);
  if (out != text) std::memmove(out, text, len);
  const std::size_t take = std::min(s.Length(), kPCharMax - len);
  std::memcpy(out + len, s.View().data(), take);
  out[len + take] = '\0';
}

void FillPChar(char c, std::size_t n, char* out) {
  n = std::min(n, kPCharMax);
  std::memset(out, static_cast<unsigned char>(c), n);
  out[n] = '\0';
}

}  // namespace lettrium::common
