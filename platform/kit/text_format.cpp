// platform/kit/text_format.cpp: paths, padding and numbers through pictures.
#include "platform/kit/text_format.h"

#include <algorithm>

#include "platform/dos/dos.h"

namespace lettrium::kit {

// The cut falls after whichever separator stands last, so "C:\A\B.TXT" and "C:B.TXT" both give
// "B.TXT"; a path that ends in a separator gives an empty text.
std::string JustFilename(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The casts to unsigned char keep letters from 80h up: where char is signed they would compare as
// negative and be trimmed as controls.
std::string TrimBlanksAndControls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string LeftPad(std::string_view text, std::size_t width) {
  // Must come before the subtraction below, which is unsigned and would wrap for a text longer
  // than width.
  if (text.size() >= width) return std::string(text);
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::string FormNumber(std::string_view picture, std::int64_t value) {
  const bool negative = value < 0;
  // Adding 1 before negating keeps the smallest 64-bit value in range, as its plain negation would
  // overflow; the 1 is put back in unsigned arithmetic.
  const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  const auto slots = static_cast<std::size_t>(std::count(picture.begin(), picture.end(), '#'));
  std::string out(picture);
  // The minus sign needs a '#' of its own: -12 fits "###" but turns "##" into "**". Separators
  // stay, so 12345 through "#,###" gives "*,***".
  if (digits.size() + (negative ? 1 : 0) > slots) {
    std::replace(out.begin(), out.end(), '#', '*');
    return out;
  }
  std::size_t next = digits.size();   // digits still to place, taken from the right
  bool signPlaced = !negative;
  // Runs from the right, so the last digit lands in the last '#'. With 1234 and "###,###" the
  // comma is reached while the 1 is still to place and stays; the two positions left over become
  // blanks, giving "  1,234".
  for (std::size_t i = out.size(); i-- > 0;) {
    const char p = out[i];
    if (p == '#') {
      if (next > 0) {
        out[i] = digits[--next];
      } else if (!signPlaced) {
        out[i] = '-';
        signPlaced = true;
      } else {
        out[i] = ' ';
      }
    } else if (p == ',' || p == '.') {
      if (next == 0) out[i] = ' ';
    }
  }
  return out;
}

std::string WithThousands(std::int64_t value) {
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out = negative ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come, this one included: in 1234567 a comma goes before the 2
    // (six left) and the 5 (three left). The test on i stops 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

bool ExistFile(std::string_view path) {
  std::uint8_t attributes = 0;
  // An empty path is refused without asking DOS, and the attributes are looked at only after the
  // call succeeded.
  return !path.empty() && dos::GetAttributes(path, attributes) == dos::kErrNone &&
         (attributes & dos::kAttrDirectory) == 0;
}

}  // namespace lettrium::kit
