// common/about_box.h: the About box: the program's name and version, a line of the caller's,
// the maker's lines and one "O&k" button.
#pragma once

#include <string_view>

#include "common/colour_set.h"

namespace lettrium::common {

// The maker's lines under "by", rows 6 to 10 of the box.
inline constexpr std::string_view kMakerLines[5] = {
    "Lettrium Software",
    "12 Harbour Street",
    "Portsmouth PO1 2AB",
    "Tel 023 9200 0000  Fax 023 9200 0001",
    "BBS 023 9200 0002",
};

// Shows the box (14 rows by 40 columns, centred, opening and closing stepwise with delayMs)
// and returns when it is closed: Enter, Escape, "O&k" or the close spot.
void DlgAboutBox(std::string_view line1, std::string_view line2, std::string_view line3, const ColorSetRec& colours,
                 int delayMs);

}  // namespace lettrium::common
