// platform/rtl/pstring.h: the length-prefixed string of the program's language.
//
// One length byte, then up to N characters (N at most 255). Assignment and appending cut what
// does not fit, as the language did; nothing here fails or throws. Characters are bytes (CP437):
// comparison is byte-wise and unsigned, a proper prefix sorts first.
//
// Stored form (Encode/Decode, N + 1 bytes): the length byte, the characters, zero bytes to N.
// Decode trusts nothing: a length byte above N is cut to N.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lettrium::rtl {

template <std::size_t N = 255>
class PString {
  static_assert(N >= 1 && N <= 255, "a length-prefixed string holds 1 to 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kStoredSize = N + 1;

  constexpr PString() = default;
  PString(std::string_view s) { Assign(s); }                       // NOLINT: converts as the language did
  PString(const std::string& s) { Assign(s); }                     // NOLINT
  PString(const char* s) { Assign(s ? std::string_view(s) : std::string_view()); }  // NOLINT
  template <std::size_t M>
  PString(const PString<M>& other) { Assign(other.View()); }       // NOLINT

  PString& operator=(std::string_view s) { Assign(s); return *this; }
  PString& operator=(const char* s) { return *this = PString(s); }
  template <std::size_t M>
  PString& operator=(const PString<M>& other) { Assign(other.View()); return *this; }

  // Appends, cutting what does not fit.
  PString& operator+=(std::string_view s) {
    const std::size_t take = std::min(s.size(), N - len_);
    std::copy_n(s.data(), take, chars_.begin() + len_);
    len_ = static_cast<std::uint8_t>(len_ + take);
    return *this;
  }
  PString& operator+=(char c) { return *this += std::string_view(&c, 1); }

  std::size_t Length() const { return len_; }
  bool Empty() const { return len_ == 0; }
  std::string_view View() const { return {chars_.data(), len_}; }
  operator std::string_view() const { return View(); }              // NOLINT
  std::string Str() const { return std::string(View()); }

  // Positions count from 1, as in the language; a position outside 1..Length() reads as 0.
  char Char(std::size_t pos) const { return pos >= 1 && pos <= len_ ? chars_[pos - 1] : '\0'; }
  // REQUIRES: 1 <= pos <= Length().
  void SetChar(std::size_t pos, char c) { if (pos >= 1 && pos <= len_) chars_[pos - 1] = c; }
  // Sets the length byte (cut to N); characters past the old length are what the buffer held.
  void SetLength(std::size_t n) { len_ = static_cast<std::uint8_t>(std::min(n, N)); }

  void Encode(std::span<std::uint8_t, kStoredSize> out) const {
    out[0] = len_;
    for (std::size_t i = 0; i < N; ++i)
      out[i + 1] = i < len_ ? static_cast<std::uint8_t>(chars_[i]) : 0;
  }
  static PString Decode(std::span<const std::uint8_t> in) {
    PString s;
    if (in.empty()) return s;
    const std::size_t n = std::min<std::size_t>({in[0], N, in.size() - 1});
    for (std::size_t i = 0; i < n; ++i) s.chars_[i] = static_cast<char>(in[i + 1]);
    s.len_ = static_cast<std::uint8_t>(n);
    return s;
  }

  template <std::size_t M>
  bool operator==(const PString<M>& o) const { return View() == o.View(); }
  bool operator==(std::string_view o) const { return View() == o; }
  template <std::size_t M>
  std::strong_ordering operator<=>(const PString<M>& o) const { return View() <=> o.View(); }
  std::strong_ordering operator<=>(std::string_view o) const { return View() <=> o; }

 private:
  void Assign(std::string_view s) {
    const std::size_t take = std::min(s.size(), N);
    std::copy_n(s.data(), take, chars_.begin());
    len_ = static_cast<std::uint8_t>(take);
  }

  std::uint8_t len_ = 0;
  std::array<char, N> chars_{};
};

using ShortString = PString<255>;

// Concatenation gives a full-size string, cut at 255 characters.
template <std::size_t N>
ShortString operator+(const PString<N>& a, std::string_view b) {
  ShortString r(a.View());
  r += b;
  return r;
}
template <std::size_t N>
ShortString operator+(std::string_view a, const PString<N>& b) {
  ShortString r(a);
  r += b.View();
  return r;
}
template <std::size_t N, std::size_t M>
ShortString operator+(const PString<N>& a, const PString<M>& b) {
  ShortString r(a.View());
  r += b.View();
  return r;
}

}  // namespace lettrium::rtl
