// common/screen_modes.h: line modes, plain-screen routines, the log-line append, the DOS call.
//
// The screen is a VGA for a line mode when the terminal shows that many rows (80 columns
// always): 25, 28, 43 and 50 rows are the modes. A mode the terminal cannot show is one the
// adapter cannot show; the caller reports that with its own message.
//
// REQUIRES for the screen routines: screen::Current() is set.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/pstring.h"

namespace lettrium::common {

// Set once a test for a VGA has succeeded; never cleared.
bool VgaFound();

// True when the screen can show a line mode of `lines` rows (the default asks for the
// ordinary 25). Sets VgaFound on success. A caller about to switch modes asks for the lines
// it will set, so that a mode the terminal cannot show gets its message.
bool VgaPresent(std::uint8_t lines = 25);

// Switches the screen to 25, 28, 43 or 50 lines: cleared, the text window the whole new
// screen, the normal cursor. Nothing happens for another number or when VgaPresent(lines) is
// false. Returns whether the mode was switched.
bool SetVideoLines(std::uint8_t lines);

// The text window the whole screen, light grey on black, the normal cursor, the screen cleared.
void RestoreScreen();

// Covers the top 80 x 25 cells with `ch` in the colours (foreground above 15 blinks) without
// scrolling the screen; leaves the text window at rows 1 to 25 in those colours.
void ScreenFillChar(std::uint8_t ch, std::uint8_t foreground, std::uint8_t background);

// Appends Line and CR LF to the text file (created when it does not exist; a Ctrl-Z that ends
// an existing file is written over, as the run time's append did). Returns false, showing
// nothing, when the file cannot be opened or created; a failed or short write (a full disk)
// is the run-time error 101 (disk write error); a failed close shows the close error box and
// gives false. True only when the line was written and the file closed.
bool AppendLineToFile(const rtl::ShortString& fileName, const rtl::ShortString& line);

// The DOS call block as the run time laid it out: ten 16-bit registers.
struct DosCallBlock {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0,
                flags = 0;
};
inline constexpr std::uint16_t kCarryFlag = 0x0001;
// The program's data segment as the call block carries it.
inline constexpr std::uint16_t kDataSegment = 0x0001;

// Every register 0, then DS and ES the program's data segment.
void ClearDosCallBlock(DosCallBlock& block);

using DosCallProc = void (*)(DosCallBlock& block);
using DosVersionProc = std::uint16_t (*)();

// The engine's doors to DOS, null until LowDevUnitInit runs.
DosCallProc& DosCall();
DosVersionProc& DosVersion();

// Stores the run time's DOS call and version query in DosCall and DosVersion. The DOS call
// answers the version query (AH = 30h: AL major, AH minor) and sets the carry flag with
// AX = 1 (invalid function) for any other function: the program's file and lock services
// are reached through platform/dos, not through registers.
void LowDevUnitInit();

}  // namespace lettrium::common
