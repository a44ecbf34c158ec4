// common/string_routines.h: finding, counting and replacing characters in length-prefixed
// strings, and converting, cutting, joining and filling NUL-terminated texts.
//
// Length-prefixed strings: positions count from 1; a start position of 0 counts as 1 and an
// end position past the length counts as the length. A letter sought (A-Z, a-z) matches the
// same letter in either case; any other character, code-page letters included, only itself.
//
// NUL-terminated texts: offsets count from 0. The texts these routines build (ConcatPCharStr,
// FillPChar) hold at most kPCharMax characters in a caller's buffer of kPCharBufferSize bytes;
// a buffer may be passed both as the text and as the out buffer, to append repeatedly.
#pragma once

#include <cstddef>

#include "platform/rtl/pstring.h"

namespace lettrium::common {

using rtl::ShortString;

inline constexpr std::size_t kPCharMax = 2048;
inline constexpr std::size_t kPCharBufferSize = kPCharMax + 1;

// Position of the n-th occurrence of c within from..to; 0 when n is 0, s is empty, from lies
// past the end, or there are fewer than n occurrences.
std::size_t PosNthCharInRange(const ShortString& s, char c, std::size_t n, std::size_t from,
                              std::size_t to);
std::size_t CountChar(const ShortString& s, char c);
std::size_t CountCharInRange(const ShortString& s, char c, std::size_t from, std::size_t to);
// Replaces the first `count` occurrences of c from position `start` on by newChar.
void ReplaceCharNoCase(ShortString& s, char c, char newChar, std::size_t start, std::size_t count);
// The text's characters up to its NUL, at most `maximum` of them.
ShortString PCharToStrMax(const char* text, std::size_t maximum);

// The first 255 characters of the text at most.
ShortString PCharToStr(const char* text);
// out := count characters of text from start (fewer when the text ends first; empty when start
// lies past its end). REQUIRES: out holds count + 1 bytes; it may not overlap text.
void PCharSubstr(const char* text, std::size_t start, std::size_t count, char* out);
// Removes count characters at start; when start + count reaches the end the text is cut at
// start; nothing when start is at or past the end.
void PCharDelete(char* text, std::size_t start, std::size_t count);
// out := text followed by s, cut to kPCharMax characters. REQUIRES: text holds at most
// kPCharMax characters; out holds kPCharBufferSize bytes; out may be text itself.
void ConcatPCharStr(const char* text, const ShortString& s, char* out);
// out := n copies of c (n cut to kPCharMax) and a NUL. REQUIRES: out holds kPCharBufferSize bytes.
void FillPChar(char c, std::size_t n, char* out);

}  // namespace lettrium::common
