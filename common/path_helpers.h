// common/path_helpers.h: small functions that build file names and fixed-width columns.
//
// All work on length-prefixed strings; every result is cut to 255 characters. Directory
// separators are backslashes; a drive is a letter followed by a colon.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/pstring.h"

namespace lettrium::common {

using rtl::ShortString;

// path + "\" unless it ends in one; "" gives "\".
ShortString AddTrailingBackslash(const ShortString& path);
// path without a last "\" ("C:\" gives "C:").
ShortString StripTrailingBackslash(const ShortString& path);
ShortString StrLeft(const ShortString& s, std::size_t n);
ShortString StrRight(const ShortString& s, std::size_t n);
// s padded with blanks on the right to n characters, then cut to n.
ShortString FixedWidthStr(const ShortString& s, std::size_t n);
// s without the first occurrence of sub; s when sub does not occur (or is empty).
ShortString DeleteSubstr(const ShortString& s, const ShortString& sub);
// The directory part of a path: up to its last "\" or ":", a trailing "\" dropped unless it
// follows a drive colon; "" when the path has no directory.
ShortString DirectoryPart(const ShortString& path);
// The path's directory (with a trailing "\") followed by its file name without the extension
// (the text before the first "." of the name); the path unchanged when that name is empty.
ShortString PathWithoutExt(const ShortString& path);
// "True" for 1, "False" for 0 (any other value reads as true).
ShortString BoolToStr(std::uint8_t flag);
// Four upper-case hexadecimal digits, most significant first.
ShortString WordToHex(std::uint16_t w);
// Eight hexadecimal digits from the pseudo-random generator, seeded from the time of day; each
// half lies between 0000 and FFFE.
ShortString MakeUniqueName();
// The program's home directory with a trailing "\": the variable's value when set, else the
// directory of the program file; when that is no existing directory, the current directory of
// the current drive. A host path in the variable is taken in its DOS form.
ShortString GetHomeDir(std::string_view variableName);

}  // namespace lettrium::common
