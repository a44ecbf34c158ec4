// common/menu_frame.h: the look of the program's pull-down menus, the switch to another number
// of lines under the main menu, and the text colours set before the screen is cleared.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/colour_set.h"
#include "platform/kit/menu.h"

namespace lettrium::common {

// Menu option bits BBh on and 844h off, single-line frame, explode delay, shadow, the title
// at the top centre.
void MenuApplyStdStyle(kit::Menu& menu, std::string_view title, int explodeDelayMs);
// The standard dialog frame for the menu and each of its submenus.
void MenuApplyStdFrame(kit::Menu& menu, const ColorSetRec& colours);
// Switches to 25, 28, 43 or 50 lines for mode 0..3 (another mode keeps the lines), redraws
// through `redraw` when given, and re-centres the menu vertically (its columns kept) with its
// submenus. On a screen that cannot show other modes: " Error! " "Your monitor is not capable
// of a different video mode.  You must have a VGA monitor to use the selected video mode."
// and nothing else happens.
void ChangeVideoLines(kit::Menu& menu, int mode, const std::function<void()>& redraw);

// The kit's text attribute: foreground 0..15 (above 15: blinking), background 0..7.
void SetTextColors(int foreground, int background);

}  // namespace lettrium::common
