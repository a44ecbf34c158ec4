// platform/zip/mask_list.h: the list of file masks that selects the members to extract.
//
// Masks and names compare in DOS 8.3 form, without regard to letter case: both are laid out as
// an 11-character pattern (8 of name, 3 of extension, blank-padded; a '*' fills the rest of its
// part with '?'), and '?' matches any character, a blank included. So "*.NDX" matches
// "000.NDX", "*.*" every name, and "*" only names without an extension, as on DOS.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip/zip_status.h"

namespace lettrium::zip {

using DosPattern = std::array<char, 11>;

// The 8.3 pattern of a mask or a plain file name (no directory part): the text before the first
// dot, cut to 8, and the text after it up to a further dot, cut to 3, upper-cased; '*' expands.
DosPattern ToDosPattern(std::string_view name);

// ASCII and CP437 letters to upper case through the country table, as DOS stores names.
char DosUpCase(char c);

class MaskList {
 public:
  static constexpr std::size_t kMaxMaskLen = 79;

  // Adds a mask: kBadMask for an empty one, one with a directory part or drive, or one longer
  // than kMaxMaskLen; the list is unchanged then.
  ZipStatus Add(std::string_view mask);
  void Clear() { patterns_.clear(); }
  bool Empty() const { return patterns_.empty(); }
  // True when some mask matches the DOS file name `name` (no directory part).
  bool Matches(std::string_view name) const;

 private:
  std::vector<DosPattern> patterns_;
};

}  // namespace lettrium::zip
