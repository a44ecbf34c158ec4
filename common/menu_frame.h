// common/menu_frame.h: the text colours set before the screen is cleared.
//
// The menu decorations and the line-mode switch under the main menu come with the kit's
// pull-down menus.
#pragma once

namespace lettrium::common {

// The kit's text attribute: foreground 0..15 (above 15: blinking), background 0..7.
void SetTextColors(int foreground, int background);

}  // namespace lettrium::common
