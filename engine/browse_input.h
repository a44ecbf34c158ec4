// engine/browse_input.h: reading the next command of a browser's loop.
//
// Both browsers bind the same command numbers for the moves a Ctrl-Q pair names (first and last
// row, start and end of the line), and both drop hot keys; they differ only in what a mouse move
// and a button release mean to them.
#pragma once

#include "platform/kit/command_processor.h"

namespace lettrium::engine {

inline constexpr kit::Command kBrowseCtrlQ = 250;   // the first key of a Ctrl-Q pair

// The next command from `commands` (the event in `ev`): a mouse move gives `onMove`, a release
// `onRelease`, a click 134; a Ctrl-Q pair gives 22, 23, 8 or 9 for R, C, S or D and 0 for any
// other second key; a hot key gives 0.
kit::Command ReadBrowseCommand(kit::CommandProcessor& commands, kit::CommandEvent& ev,
                               kit::Command onMove, kit::Command onRelease);

}  // namespace lettrium::engine
