// install/autoexec_edit.h: putting the product's SET line at the top of C:\AUTOEXEC.BAT.
//
// Offered after the copying when the row wants its SET line and the destination is not the
// row's default directory. After the user's Yes:
//   1. C:\AUTOEXEC.BAT is copied to C:\AUTOEXEC.OLD with its date, time and attributes; an
//      older AUTOEXEC.OLD is replaced only by a whole copy. When the copy fails (its error box
//      shown; "Could not erase the file C:\AUTOEXEC.OLD." when the older one cannot be
//      replaced), AUTOEXEC.BAT is left alone, the older AUTOEXEC.OLD stays, and the user is told
//      which line to add by hand.
//   2. The new AUTOEXEC.BAT is the SET line, then every line of the old one (each whole, ended
//      by CR LF; a last line without its line end gets one; a Ctrl-Z ends the text, as for DOS
//      text files) except those that hold the SET prefix in any letter case (DOS variable names
//      are case-blind, so such a line would set the variable again after the new line).
//   3. It is written beside the old file (C:\AUTOEXEC.$$$), on the disk, and only then takes
//      the name AUTOEXEC.BAT. A read-only AUTOEXEC.BAT, or any failure on the way, leaves
//      AUTOEXEC.BAT as it was (or puts AUTOEXEC.OLD back into it), removes the new file and
//      shows " Error! " with the line to add by hand; AUTOEXEC.OLD keeps the old contents.
// Without C:\AUTOEXEC.BAT the user is told the line to add; no file is created.
#pragma once

#include <string>
#include <string_view>

#include "install/installer.h"

namespace lettrium::install {

inline constexpr char kAutoexecBat[] = "C:\\AUTOEXEC.BAT";
inline constexpr char kAutoexecOld[] = "C:\\AUTOEXEC.OLD";

// The new file's text from the old one (step 2 above).
std::string EditedAutoexec(std::string_view oldText, std::string_view setPrefix, std::string_view line);

// The whole step, from the information pane text to the closing box.
void InstAutoexecStep(InstallState& state);

}  // namespace lettrium::install
