// platform/kit/text_format.h: the kit's small text routines for screens and reports: the
// file-name part of a path, trimming, padding, a number through a picture or with its
// thousands grouped, the file-exists test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lettrium::kit {

// The part after the last "\", "/" or ":", the whole text when there is none.
std::string JustFilename(std::string_view path);
// The text without the blanks at its ends.
std::string Trim(std::string_view text);
// The text without the blanks and control characters (00h to 20h) at its ends.
std::string TrimBlanksAndControls(std::string_view text);
// Blanks before the text up to width characters; a longer text is kept whole.
std::string LeftPad(std::string_view text, std::size_t width);
// A number through a picture: '#' positions take digits from the right, blank before the
// number; ',' and '.' stand only between digits (a blank before the number); a minus sign goes
// in the position before the first digit; other characters stay. A number with more digits
// than the picture has '#' shows '*' in every '#'.
std::string FormNumber(std::string_view picture, std::int64_t value);
// The number's digits with a "," between each group of three from the right, a minus sign
// before them: "1,234,567", "-1,000", "12".
std::string WithThousands(std::int64_t value);
// True when the DOS path names an existing file (not a directory).
bool ExistFile(std::string_view path);

}  // namespace lettrium::kit
